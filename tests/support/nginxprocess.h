#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real nginx (Debian's nginx-light) on a free port of 127.0.0.1, run from a
// private configuration (tests/support/nginx.conf.in) and stopped with the
// object: the files of its www folder, /old (301 to a rooted path),
// /elsewhere (302 to an absolute address), /loop, /nolength.txt (no
// content-length) and /private/ behind Basic credentials (agent, s3cret);
// with TLS enabled, the same over https and /secure (302 to https).
class NginxProcess
{
public:
    NginxProcess();
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // A file served at that path under www (folders are made as needed).
    bool serve(const QString& path, const QByteArray& content) const;
    // Before start: serves the same over https with that certificate and
    // key too; /secure relocates to https://.../list.txt, and /insecure over
    // https to http://agent:s3cret@.../private/list.txt.
    void enableTls(const QString& certificate, const QString& key);
    // Starts nginx and waits (bounded) until it accepts; empty on success,
    // otherwise what went wrong with nginx's own messages.
    QString start();

    QByteArray url(const QByteArray& path = QByteArray(), const QByteArray& credentials = QByteArray()) const;
    QByteArray secureUrl(const QByteArray& path = QByteArray()) const;

private:
    QString writeTlsFiles();

    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_securePort = 0;
    QString m_certificate;
    QString m_key;
};
