// Main of the desktop tests: an X server with a window manager of its own
// (unless the run only lists the tests), then the usual private environment
// and the QApplication on that display.
#include "statement_check.h"
#include "test_environment.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing) velora::test::XSession::start();
    velora::test::prepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    velora::test::installStatementCheck();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("velora-tests"));
        result = RUN_ALL_TESTS();
    }
    velora::test::XSession::stop();
    return result;
}
