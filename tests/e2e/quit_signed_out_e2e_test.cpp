// Closing the sign-in window ends the program without a session to end: the
// server hears no sign-out and the log holds no error. The test runs the
// server and starts this test program as the client's own process, whose
// end is its event loop's end.
#include "client_process.h"

#include "core/network/dio_request.h"
#include "shared/widgets/window_controls.h"

#include <QApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace velora::test {
namespace {

using QuitSignedOutChild = ClientProcessTest;

TEST_F(QuitSignedOutChild, CloseTheSignInWindow) {
    if (role != QLatin1String("close")) GTEST_SKIP();
    leaveDataAsItIs = true;
    ASSERT_TRUE(awaitPage(QStringLiteral("/welcome")));
    QStringList paths;
    auto* network = DioRequest::instance().findChild<QNetworkAccessManager*>();
    ASSERT_TRUE(network);
    QObject watch;
    QObject::connect(network, &QNetworkAccessManager::finished, &watch,
                     [&paths](QNetworkReply* reply) { paths.append(reply->url().path()); });

    // The window's own close button; the program ends when its event loop returns.
    QToolButton* close = nullptr;
    for (auto* controls : client->engine()->window()->findChildren<WindowControls*>())
        if (controls->isVisible() && controls->close() && controls->close()->isVisible()) close = controls->close();
    ASSERT_TRUE(close);
    clickOn(close);
    // Only a quit that does not come within a generous bound is a failure.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    for (const QString& path : paths) EXPECT_FALSE(path.endsWith(QLatin1String("/customer/auth/logout"))) << path.toStdString();
}

class QuitSignedOutE2E : public AccountApiTest {
protected:
    QObject owner_;
    QTemporaryDir home_;
};

TEST_F(QuitSignedOutE2E, e2eClosingTheSignInWindowSignsNothingOutAndLogsNoError) {
    if (isClientProcess()) GTEST_SKIP();
    ClientProcessStart start;
    start.role = QStringLiteral("close");
    start.test = QStringLiteral("QuitSignedOutChild.CloseTheSignInWindow");
    const QByteArray said = expectClientPassed(startClientProcess(&owner_, server, home_.path(), start), 120000);
    for (const QByteArray& line : said.split('\n'))
        EXPECT_FALSE(line.startsWith("[E ")) << line.toStdString();
}

}  // namespace
}  // namespace velora::test
