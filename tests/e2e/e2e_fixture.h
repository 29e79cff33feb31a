#pragma once

// The fixture of the end-to-end tests: velora-devserver on random ports (with
// its demo data) and the whole client in this process, driven through its
// pages with mouse and keys.
#include "api_fixture.h"
#include "e2e_driver.h"

#include "app/shell/desktop_shell.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"

#include "../support/devserver_session.h"
#include "../support/test_util.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace velora::test {

inline constexpr int kStepMs = 20000;  // one network round trip or page change, generously

class ClientE2ETest : public AccountApiTest {
protected:
    void SetUp() override {
        // No desktop session bus: the client meets no notification service
        // or tray of the machine running the test, as on a fresh machine.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        AccountApiTest::SetUp();  // the server, and the enterprise code kCode
        if (HasFatalFailure()) return;
        AppConfig::replace(configFromStartLine(server));
        client = std::make_unique<InProcessClient>();
        toasts = std::make_unique<ToastLog>(*client);
        ASSERT_TRUE(client->start());
    }

    void TearDown() override {
        other.reset();
        toasts.reset();
        client.reset();
        leaveDevServer();
    }

    // Waits for the router to show `location` in the shown window and answers its page.
    QWidget* awaitPage(const QString& location) {
        const bool shown = waitUntil([&] { return client->shows(location) && client->page(); }, kStepMs);
        EXPECT_TRUE(shown) << "wanted " << location.toStdString() << ", at " << client->location().toStdString()
                           << (client->windowShown() ? " (window shown)" : " (window hidden)");
        if (!shown) return nullptr;
        // The page's work queued for after its first frame runs before any
        // user could press a key.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return client->page();
    }

    // Waits for a toast with `text` shown after the first `from` toasts.
    bool awaitToast(const QString& text, int from) {
        const bool shown = waitUntil([&] { return toasts->indexOf(text, from) >= 0; }, kStepMs);
        EXPECT_TRUE(shown) << "no toast \"" << text.toStdString() << "\"; last: "
                           << (toasts->shown().isEmpty() ? std::string("none")
                                                         : toasts->shown().constLast().text.toStdString())
                           << "; at " << client->location().toStdString()
                           << ", errors shown: " << shownErrors().join(QStringLiteral(" | ")).toStdString();
        return shown;
    }

    // The error lines the current page shows under its fields.
    QStringList shownErrors() const {
        QStringList errors;
        if (QWidget* page = client->page())
            for (QLabel* line : page->findChildren<QLabel*>(QStringLiteral("fieldError")))
                if (line->isVisibleTo(page) && !line->text().isEmpty()) errors << line->text();
        return errors;
    }

    DesktopShell* shell() const { return client->engine()->window()->findChild<DesktopShell*>(); }

    // The desktop shell on "/conversation" in the shown window, signed in.
    void expectShell() {
        const auto shellShown = [&] {
            auto* s = shell();
            return client->shows(QStringLiteral("/conversation")) && s && s->isVisible();
        };
        ASSERT_TRUE(waitUntil(shellShown, kStepMs)) << "at " << client->location().toStdString();
        EXPECT_TRUE(auth()->state().isLoggedIn);
        EXPECT_TRUE(ChatSdk::instance().client().isLoggedIn());
    }

    // A first start without notification rights offers the settings once; "稍后" closes the offer.
    void dismissNotificationOffer() {
        QAbstractButton* later = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (later = buttonWithText(client->engine()->window(), QStringLiteral("稍后"))); }, kStepMs));
        clickOn(later);
        ASSERT_TRUE(
            waitUntil([&] { return !buttonWithText(client->engine()->window(), QStringLiteral("稍后")); }, kStepMs));
    }

    AuthNotifier* auth() { return client->container()->read(authProvider); }

    // The chat user id of the account with `phone` (control API).
    QString imUserOf(const QString& phone) {
        return control(QStringLiteral("/accounts"), {{QStringLiteral("phone"), phone}})
            .object()
            .value("imUserId")
            .toString();
    }

    // A new account with `phone`, signed in on its own device (`other`); its
    // chat user id in `userID`.
    void newAccountOnOtherDevice(const QString& phone, QString& userID) {
        userID = seedAccount(phone);
        ASSERT_FALSE(userID.isEmpty());
        const Answer sig = post(QStringLiteral("/chat/user-sig"), {}, tokenFor(phone));
        ASSERT_TRUE(sig.ok()) << sig.msg().toStdString();
        other = std::make_unique<OtherDevice>();
        ASSERT_TRUE(other->signIn(QUrl(AppConfig::instance().chatGatewayUrl),
                                  sig.object().value("sdkAppId").toString().toLongLong(), userID,
                                  sig.object().value("userSig").toString()))
            << other->error.toStdString();
    }

    // Signs in as the first demo account from the welcome page (with its
    // seeded password unless another is given) and waits for the shell.
    void signInAsFirstDemoAccount(const QString& password = QString::fromLatin1(kDemoPassword)) {
        QWidget* page = awaitPage(QStringLiteral("/welcome"));
        ASSERT_TRUE(page);
        clickOn(buttonWithText(page, QStringLiteral("手机号/账号登录")));
        page = awaitPage(QStringLiteral("/login"));
        ASSERT_TRUE(page);
        typeInto(fieldWithHint(page, QStringLiteral("Velora号 / 手机号")), QStringLiteral("velora01"));
        typeInto(fieldWithHint(page, QStringLiteral("请输入密码")), password);
        clickOn(buttonNamed(page, QStringLiteral("agreementTickBox")));
        const int mark = toasts->shown().size();
        clickOn(buttonWithText(page, QStringLiteral("登  录")));
        ASSERT_TRUE(awaitToast(QStringLiteral("登录成功"), mark));
        ASSERT_NO_FATAL_FAILURE(expectShell());
    }

    // With VELORA_E2E_SCREENSHOTS set to a folder, the window (the main
    // window unless another is given) as it is now is saved there as <name>.png.
    void snapshot(const QString& name, QWidget* window = nullptr) const {
        const QString folder = qEnvironmentVariable("VELORA_E2E_SCREENSHOTS");
        if (folder.isEmpty() || !QDir().mkpath(folder)) return;
        if (!window) window = client->engine()->window();
        window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<InProcessClient> client;
    std::unique_ptr<ToastLog> toasts;
    std::unique_ptr<OtherDevice> other;
};

}  // namespace velora::test
