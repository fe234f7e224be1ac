// Test entry point: a Qt application object around GoogleTest, so that posted events and timers work.
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef QV_TEST_GUI
#include <QApplication>
#endif

#include <cstring>
#include <memory>

int main(int argc, char* argv[])
{
    // Listing the tests at build time needs no display. (InitGoogleTest removes the flag from argv.)
    bool listOnly = false;
    for (int i = 1; i < argc; ++i)
        listOnly = listOnly || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listOnly)
        return RUN_ALL_TESTS();
#ifdef QV_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
