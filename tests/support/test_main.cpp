// Shared main of every test binary: a private environment per process, then
// the QApplication on the offscreen platform.
#include "test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNetworkAccessManager>

int main(int argc, char** argv) {
    velora::test::prepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-tests"));
    const int result = RUN_ALL_TESTS();
    // The network clients the application owns end while it still stands:
    // deleted with it, the network thread a test's last request was starting
    // found no application (a warning, now and then a crash at exit).
    qDeleteAll(app.findChildren<QNetworkAccessManager*>());
    return result;
}
