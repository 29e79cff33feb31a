// Shared main of every test binary: a private environment per process, then
// the QApplication on the offscreen platform.
#include "statement_check.h"
#include "test_environment.h"

#include "core/network/network_clients.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    velora::test::prepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    velora::test::installStatementCheck();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-tests"));
    const int result = RUN_ALL_TESTS();
    velora::endNetworkClients(app);
    return result;
}
