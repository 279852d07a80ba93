#include <QApplication>
#include <gtest/gtest.h>

// Widget tests: the platform comes from QT_QPA_PLATFORM (offscreen under ctest).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
