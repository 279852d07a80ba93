#include "net/urlroutines.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

void ExpectParts(const TUrlParts& parts, const char* scheme, const char* user, const char* password, const char* host,
                 const char* port, const char* path)
{
    EXPECT_EQ(parts.scheme, QByteArray(scheme));
    EXPECT_EQ(parts.user, QByteArray(user));
    EXPECT_EQ(parts.password, QByteArray(password));
    EXPECT_EQ(parts.host, QByteArray(host));
    EXPECT_EQ(parts.port, QByteArray(port));
    EXPECT_EQ(parts.path, QByteArray(path));
}

} // namespace

TEST(SplitUrl, FullUrlWithCredentialsPortAndQuery)
{
    ExpectParts(SplitUrl("http://jean:secret@agenda.local:8080/cgi-bin/synchro/iccc.pl?base=1&x=2"), "http", "jean",
                "secret", "agenda.local", "8080", "/cgi-bin/synchro/iccc.pl?base=1&x=2");
}

TEST(SplitUrl, HostAndPortWithoutSchemeOrPath)
{
    ExpectParts(SplitUrl("host:81"), "", "", "", "host", "81", "");
}

TEST(SplitUrl, QueryDirectlyAfterHost)
{
    ExpectParts(SplitUrl("http://host?a=b"), "http", "", "", "host", "", "?a=b");
}

TEST(SplitUrl, RelativePathsAgainstTheCurrentPath)
{
    ExpectParts(SplitUrl("./d.htm", "/a/b/c.htm"), "", "", "", "", "", "/a/b/d.htm");
    ExpectParts(SplitUrl("../d.htm", "/a/b/c.htm"), "", "", "", "", "", "/a/d.htm");
    ExpectParts(SplitUrl("../../../d.htm", "/a/b/c.htm"), "", "", "", "", "", "/d.htm");
    ExpectParts(SplitUrl("./d.htm", "nodir"), "", "", "", "", "", "/d.htm");
}

TEST(SplitUrl, RootedPathAndDoubleSlash)
{
    ExpectParts(SplitUrl("/x/y.htm"), "http", "", "", "", "", "/x/y.htm");
    ExpectParts(SplitUrl("//host/x"), "http", "", "", "", "", "/host/x");
    ExpectParts(SplitUrl("/"), "http", "", "", "", "", "");
}

TEST(SplitUrl, CapitalSchemeYieldsAnEmptyHost)
{
    ExpectParts(SplitUrl("HTTP://host/page"), "http", "", "", "", "", "/host/page");
}

TEST(SplitUrl, HttpColonForms)
{
    ExpectParts(SplitUrl("http:/page.htm"), "http", "", "", "", "", "/page.htm");
    ExpectParts(SplitUrl("Http:page.htm"), "http", "", "", "", "", "page.htm");
}

TEST(SplitUrl, Mailto)
{
    ExpectParts(SplitUrl("mailto:jean@example.org"), "mailto", "jean", "", "example.org", "", "");
}

TEST(SplitUrl, PasswordKeepsItsColonsAndTheLastAtEndsCredentials)
{
    ExpectParts(SplitUrl("ftp://u:pa:ss@h:21/f"), "ftp", "u", "pa:ss", "h", "21", "/f");
    ExpectParts(SplitUrl("ftp://a@b@h/f"), "ftp", "a@b", "", "h", "", "/f");
    ExpectParts(SplitUrl("ftp://u@h"), "ftp", "u", "", "h", "", "");
}

TEST(SplitUrl, EmptyUrl)
{
    ExpectParts(SplitUrl(""), "", "", "", "", "", "");
}

TEST(UrlRoutines, LastPosUrlDirectoryChangeExt)
{
    EXPECT_EQ(LastPos('/', "/a/b/c"), 5);
    EXPECT_EQ(LastPos('x', "/a/b/c"), 0);
    EXPECT_EQ(UrlDirectory("/a/b/c.htm?x=/y"), QByteArray("/a/b/"));
    EXPECT_EQ(UrlDirectory("http:file"), QByteArray("http:"));
    EXPECT_EQ(UrlDirectory("file"), QByteArray());
    EXPECT_EQ(ChangeExt("prog.exe", "htm"), QByteArray("prog.htm"));
    EXPECT_EQ(ChangeExt("list", "htm"), QByteArray("list.htm"));
}

TEST(UrlRoutines, EncodeTextIsPaddedBase64)
{
    EXPECT_EQ(EncodeText("abc"), QByteArray("YWJj"));
    EXPECT_EQ(EncodeText("a"), QByteArray("YQ=="));
    EXPECT_EQ(EncodeText("ab"), QByteArray("YWI="));
    EXPECT_EQ(EncodeText("jean:secret"), QByteArray("amVhbjpzZWNyZXQ="));
    EXPECT_EQ(EncodeText(""), QByteArray());
}

TEST(UrlRoutines, HttpDateFormatsTheValueAsGiven)
{
    EXPECT_EQ(HttpDate(QDateTime(QDate(2026, 12, 6), QTime(21, 22, 27))), QByteArray("Sun, 06 Dec 2026 21:22:27"));
    EXPECT_EQ(HttpDate(QDateTime(QDate(2027, 1, 4), QTime(7, 5, 9))), QByteArray("Mon, 04 Jan 2027 07:05:09"));
}
