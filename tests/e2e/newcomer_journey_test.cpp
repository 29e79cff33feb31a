// A newcomer's first stage end to end: velora-devserver on random ports and
// the whole client in this process, driven through its pages with mouse and
// keys.
#include "e2e_fixture.h"

#include "app/shell/desktop_profile_dialog.h"
#include "app/shell/desktop_shell.h"
#include "features/profile/presentation/widgets/profile_edit_dialogs.h"
#include "core/storage/user_storage.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/desktop_auth_window_util.h"

#include "../support/devserver_session.h"
#include "../support/test_util.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace velora::test {
namespace {

// Drives the whole client through two account stories by mouse and keyboard, checking each step on
// screen, in storage and on the server. The first registers a number, signs out, resets the
// password, signs in again and is then put out by a second device; the second edits a demo
// account's profile. Steps are chained by waiting for a page, toast or dialog before the next
// input, so their order matters. Toast checks count from a mark taken before the click, which
// keeps an older toast with the same text from satisfying a later step.
class NewcomerJourneyE2E : public ClientE2ETest {
protected:
    // Used by both registration and reset, so the second SMS request falls under the per-number
    // limit.
    static constexpr const char* kPhone = "13612345678";
    // Registration types no password, so this one, set by the reset, is what the later sign-ins
    // rely on.
    static constexpr const char* kNewPassword = "Renewed2025pw";
    // The server sends one SMS code per number a minute.
    static constexpr qint64 kSmsResendMs = 61'000;

    // Presses the send-code button of `page` once it may be pressed, and
    // answers the code the server sent.
    QString requestSmsCode(QWidget* page) {
        QAbstractButton* send = buttonWithText(page, QStringLiteral("获取验证码"));
        if (!send) {
            // ADD_FAILURE plus an empty return, because the ASSERT macros can't be used in a
            // function that returns a value. Callers check the code for 6 characters, so an empty
            // one ends the test there.
            ADD_FAILURE() << "no send-code button";
            return {};
        }
        if (!waitUntil([&] { return send->isEnabled(); }, kStepMs)) {
            ADD_FAILURE() << "the send-code button stays disabled";
            return {};
        }
        // Taken before the click: during the reset, the registration's identical toast is already
        // in the log and would otherwise count.
        const int before = toasts->shown().size();
        clickOn(send);
        if (!awaitToast(QStringLiteral("验证码已发送"), before)) return {};
        // Asks for the code of kPhone, whatever the page's field holds, so the caller must have
        // typed that number first. It is read after the toast, once the client has reported the
        // code as sent.
        return control(QStringLiteral("/sms-code?phone=") + QString::fromLatin1(kPhone)).object().value("code").toString();
    }
};

TEST_F(NewcomerJourneyE2E, e2eRegisterResetSignInThenKickedOutBySignInElsewhere) {
    const QString phone = QString::fromLatin1(kPhone);
    const QString newPassword = QString::fromLatin1(kNewPassword);

    // The splash page hands over to the welcome page.
    QWidget* page = awaitPage(QStringLiteral("/welcome"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(auth()->state().isLoggedIn);

    // ---- Registration: phone, SMS code and enterprise code.
    clickOn(buttonWithText(page, QStringLiteral("手机号注册")));
    page = awaitPage(QStringLiteral("/register"));
    ASSERT_TRUE(page);
    typeInto(fieldWithHint(page, QStringLiteral("请输入您的手机号")), phone);
    clickOn(buttonNamed(page, QStringLiteral("agreementTickBox")));
    const QString registerCode = requestSmsCode(page);
    ASSERT_EQ(registerCode.size(), 6);
    typeInto(fieldWithHint(page, QStringLiteral("请输入验证码")), registerCode);
    typeInto(fieldWithHint(page, QStringLiteral("请输入企业号")), QString::fromLatin1(kCode));
    snapshot(QStringLiteral("1-register"));
    int mark = toasts->shown().size();
    clickOn(buttonWithText(page, QStringLiteral("注  册")));
    ASSERT_TRUE(awaitToast(QStringLiteral("注册成功"), mark));
    ASSERT_NO_FATAL_FAILURE(expectShell());
    ASSERT_NO_FATAL_FAILURE(dismissNotificationOffer());
    // Fatal, since the next line dereferences the stored login.
    ASSERT_TRUE(UserStorage::instance().getLoginInfo());
    // Copied now because the sign-out below empties the stored login; later steps compare against
    // this id.
    const QString userId = UserStorage::instance().getLoginInfo()->userId;
    ASSERT_FALSE(userId.isEmpty());

    // ---- Sign-out, as another window of the client asks for it.
    const MethodReply signedOut =
        run(MultiWindow::instance().invokeMethod(client->engine()->id(), QStringLiteral("logout")));
    EXPECT_TRUE(signedOut.ok()) << signedOut.describe().toStdString();
    page = awaitPage(QStringLiteral("/welcome"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(auth()->state().isLoggedIn);
    EXPECT_FALSE(UserStorage::instance().getLoginInfo());

    // ---- Password reset, a minute later: welcome → sign-in → "忘记密码".
    setClockOffset(kSmsResendMs);
    clickOn(buttonWithText(page, QStringLiteral("手机号/账号登录")));
    page = awaitPage(QStringLiteral("/login"));
    ASSERT_TRUE(page);
    clickOn(buttonWithText(page, QStringLiteral("忘记密码")));
    page = awaitPage(QStringLiteral("/forgot-password"));
    ASSERT_TRUE(page);
    typeInto(fieldWithHint(page, QStringLiteral("请输入您的手机号")), phone);
    const QString resetCode = requestSmsCode(page);
    ASSERT_EQ(resetCode.size(), 6);
    typeInto(fieldWithHint(page, QStringLiteral("请输入验证码")), resetCode);
    typeInto(fieldWithHint(page, QStringLiteral("请输入密码")), newPassword);
    typeInto(fieldWithHint(page, QStringLiteral("请输入新密码")), newPassword);
    const QLabel* tick = page->findChild<QLabel*>(QStringLiteral("passwordMatchTick"));
    ASSERT_TRUE(tick);
    // isVisibleTo asks whether the tick is hidden relative to the page, so the answer doesn't
    // depend on the window itself being on screen.
    EXPECT_TRUE(tick->isVisibleTo(page));  // both password fields agree
    snapshot(QStringLiteral("2-reset-password"));
    mark = toasts->shown().size();
    clickOn(buttonWithText(page, QStringLiteral("确  认")));
    ASSERT_TRUE(awaitToast(QStringLiteral("密码重置成功"), mark));

    // ---- Sign-in with the new password on the sign-in page the reset returns to.
    page = awaitPage(QStringLiteral("/login"));
    ASSERT_TRUE(page);
    typeInto(fieldWithHint(page, QStringLiteral("Velora号 / 手机号")), phone);
    typeInto(fieldWithHint(page, QStringLiteral("请输入密码")), newPassword);
    clickOn(buttonNamed(page, QStringLiteral("agreementTickBox")));
    mark = toasts->shown().size();
    clickOn(buttonWithText(page, QStringLiteral("登  录")));
    ASSERT_TRUE(awaitToast(QStringLiteral("登录成功"), mark));
    ASSERT_NO_FATAL_FAILURE(expectShell());
    ASSERT_TRUE(UserStorage::instance().getLoginInfo());
    // The same id as at registration shows that the reset changed the password of the existing
    // account.
    EXPECT_EQ(UserStorage::instance().getLoginInfo()->userId, userId);
    snapshot(QStringLiteral("3-shell"));

    // ---- The same user signs in elsewhere: REST, then a chat SDK client.
    const QString token = tokenFor(phone, newPassword);
    ASSERT_FALSE(token.isEmpty());
    const Answer sig = post(QStringLiteral("/chat/user-sig"), {}, token);
    ASSERT_TRUE(sig.ok()) << sig.msg().toStdString();
    // The second client must be the same chat user, or its sign-in would not displace the first.
    ASSERT_EQ(sig.object().value("imUserId").toString(), userId);
    // Both marks precede the second sign-in, as the kick may reach the first client while signIn
    // is still running.
    mark = toasts->shown().size();
    const int locationMark = client->locations().size();
    other = std::make_unique<OtherDevice>();
    ASSERT_TRUE(other->signIn(QUrl(AppConfig::instance().chatGatewayUrl),
                              sig.object().value("sdkAppId").toString().toLongLong(), userId,
                              sig.object().value("userSig").toString()))
        << other->error.toStdString();

    // The first client is put out: toast over the shell, then the splash, then the welcome page.
    const QString kickedText = QStringLiteral("您的账号在其他设备登录，已被踢下线");
    ASSERT_TRUE(awaitToast(kickedText, mark));
    // The search starts at the same mark as the wait above, so it finds the toast just awaited.
    // Its recorded location and window tell where it appeared, even though the client moves on
    // afterwards.
    const ToastLog::Shown kicked = toasts->shown().at(toasts->indexOf(kickedText, mark));
    EXPECT_EQ(kicked.location, QStringLiteral("/conversation"));
    EXPECT_EQ(kicked.window, client->engine()->window());
    page = awaitPage(QStringLiteral("/welcome"));
    ASSERT_TRUE(page);
    // Compares everything visited since the mark: with 9 locations logged before, mid(9) must hold
    // exactly these two, in this order. The log also catches the splash, which may pass too
    // quickly to be awaited as a page.
    EXPECT_EQ(client->locations().mid(locationMark), (QStringList{QStringLiteral("/splash"), QStringLiteral("/welcome")}));
    snapshot(QStringLiteral("4-kicked-out"));
    EXPECT_EQ(client->engine()->window()->size(), DesktopAuthWindowUtil::windowSize());
    EXPECT_FALSE(auth()->state().isLoggedIn);
    EXPECT_FALSE(UserStorage::instance().getLoginInfo());
    EXPECT_FALSE(ChatSdk::instance().client().isLoggedIn());
    // The other device keeps its session.
    EXPECT_GE(other->connected, 1);
    // Zero kicks here, with the first client signed out, shows that the newer session is the one
    // that survives.
    EXPECT_EQ(other->kicked, 0);
}

// A demo account changes its nickname and phone number from the shell's
// profile card.
TEST_F(NewcomerJourneyE2E, e2eDemoAccountEditsItsProfileFromTheProfileCard) {
    const QString demoPhone = QStringLiteral("13800000001");
    const QString newPhone = QStringLiteral("13800000099");
    QWidget* page = awaitPage(QStringLiteral("/welcome"));
    ASSERT_TRUE(page);
    clickOn(buttonNamed(page, QStringLiteral("welcomeLoginButton")));
    page = awaitPage(QStringLiteral("/login"));
    ASSERT_TRUE(page);
    typeInto(fieldWithHint(page, QStringLiteral("Velora号 / 手机号")), demoPhone);
    typeInto(fieldWithHint(page, QStringLiteral("请输入密码")), QString::fromLatin1(kDemoPassword));
    clickOn(buttonNamed(page, QStringLiteral("agreementTickBox")));
    int mark = toasts->shown().size();
    clickOn(buttonWithText(page, QStringLiteral("登  录")));
    ASSERT_TRUE(awaitToast(QStringLiteral("登录成功"), mark));
    ASSERT_NO_FATAL_FAILURE(expectShell());
    QWidget* window = client->engine()->window();
    // A first start may offer the notification settings; "稍后" closes the offer.
    if (waitUntil([&] { return buttonWithText(window, QStringLiteral("稍后")) != nullptr; }, 2000))
        clickOn(buttonWithText(window, QStringLiteral("稍后")));

    DesktopProfileDialog* card = showDesktopProfileDialog(window);
    ASSERT_TRUE(card);
    // The content may not be there when the card opens, so the wait tests it for null before
    // looking for the row.
    ASSERT_TRUE(waitUntil([&] { return card->content() && card->content()->row(QStringLiteral("昵称")); }, kStepMs));
    // A failed ASSERT inside the lambda returns from the lambda only; calls are therefore wrapped
    // in ASSERT_NO_FATAL_FAILURE to stop the test. The row is looked up on each call, so no
    // pointer is kept across an edit.
    const auto tapRow = [&](const QString& label) {
        QWidget* row = card->content()->row(label);
        ASSERT_TRUE(row) << label.toStdString();
        // Clicks near the left edge at mid-height: a row 48 pixels high is hit at (10, 24).
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
    };

    // ---- The nickname: the card shows the new one.
    ASSERT_NO_FATAL_FAILURE(tapRow(QStringLiteral("昵称")));
    EditTextSheet* sheet = nullptr;
    // The single = is intended: each poll stores the dialog found and succeeds once it isn't null.
    ASSERT_TRUE(waitUntil([&] { return (sheet = EditTextSheet::openDialog(window)); }, kStepMs));
    clickThroughWindow(sheet->field());
    // Selects the old nickname so that typing replaces it; without this the new text would be
    // added to it.
    pressKey(sheet, Qt::Key_A, Qt::ControlModifier);
    typeKeys(sheet, QStringLiteral("演示新名"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("演示新名"));
    clickOn(sheet->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !EditTextSheet::openDialog(window); }, kStepMs));
    // Reads content() afresh on each poll, with a null check, so the wait holds even if the card
    // replaces its content after the edit.
    ASSERT_TRUE(waitUntil(
        [&] { return card->content() && card->content()->nameLabel()->text() == QStringLiteral("演示新名"); }, kStepMs));
    snapshot(QStringLiteral("4-profile-card"));

    // ---- The phone number with the code the server texted.
    ASSERT_NO_FATAL_FAILURE(tapRow(QStringLiteral("手机号")));
    CaptchaModal* modal = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (modal = CaptchaModal::openDialog(window)); }, kStepMs));
    typeInto(modal->phoneField(), newPhone);
    mark = toasts->shown().size();
    clickOn(modal->sendButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("验证码已发送"), mark));
    // The code belongs to the new number, the one being confirmed, not to the account's current
    // one.
    const QString code = control(QStringLiteral("/sms-code?phone=") + newPhone).object().value("code").toString();
    ASSERT_EQ(code.size(), 6);
    typeInto(modal->codeField(), code);
    mark = toasts->shown().size();
    clickOn(modal->confirmButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("修改成功"), mark));
    // Checked without waiting: the dialog must already be gone when the success toast is seen.
    EXPECT_FALSE(CaptchaModal::openDialog(window));
    // Signing in with the new number and the unchanged password shows that the server took the
    // change, beyond what the toast says.
    const QString token = tokenFor(newPhone, QString::fromLatin1(kDemoPassword));
    EXPECT_FALSE(token.isEmpty());
}

}  // namespace
}  // namespace velora::test
