/*
 * Follows the dialog that asks for an enterprise code when a sign-in is refused for lack of one.
 * The code and title rules are checked first as plain functions. The page tests then sign in with
 * an unbound account until the dialog opens, and end it in three ways: a good code, the cancel
 * button, or leaving the page. Because the dialog can be deleted while events run, the tests hold
 * it through a guard or look it up again through the window.
 */
#include "auth_pages_fixture.h"

#include "features/auth/presentation/pages/desktop_login_page.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/invite_code_rebind_dialog.h"
#include "shared/utils/toast_utils.h"

#include "../support/test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace velora::test {
namespace {

TEST(RebindDialogRules, CodeIsTrimmedBeforeItsLengthIsTested) {
    struct Case {
        const char* typed;
        const char* error;  // "" when the code may be sent
    };
    // "ABC12 " has six characters as typed but five once trimmed, so it is refused for its length,
    // and so is " ABC12". Three spaces trim to nothing and get the message that asks for a code.
    const Case cases[] = {{"", "请输入企业号"},          {"   ", "请输入企业号"},
                          {"ABC12", "企业号必须为6位"},  {"ABC12 ", "企业号必须为6位"},
                          {"ABC123", ""},                {" ABC12", "企业号必须为6位"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // An accepted code yields no error value; value_or() turns that into an empty string so
        // one comparison serves both outcomes.
        EXPECT_EQ(InviteCodeRebindDialog::codeError(QString::fromUtf8(c.typed)).value_or(QString()),
                  QString::fromUtf8(c.error));
    }
    EXPECT_EQ(InviteCodeRebindDialog::titleFor(InviteCodeStatus::unbound), QStringLiteral("企业号未绑定"));
    EXPECT_EQ(InviteCodeRebindDialog::titleFor(InviteCodeStatus::unavailable), QStringLiteral("企业号不可用"));
}

// An account without an enterprise code: the sign-in stops in the rebind
// dialog; a refused code keeps it open with the server's text; a good code
// closes it and signs in again.
TEST_F(AuthPagesTest, UnboundAccountIsReboundInTheDialogAndSignedInAgain) {
    seedAccount(kPhone, QString::fromLatin1(kPassword), QString());
    auto* login = qobject_cast<LoginPage*>(open(QStringLiteral("/login")));
    ASSERT_TRUE(login);
    DesktopLoginPage* page = login->screen();
    click(page->agreementRow()->tickBox());
    type(page->accountField()->lineEdit(), QString::fromLatin1(kPhone));
    type(page->passwordField()->lineEdit(), QString::fromLatin1(kPassword));
    click(page->loginButton());

    InviteCodeRebindDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = InviteCodeRebindDialog::openDialog(host.get())) != nullptr; }, 20000));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("rebindTitle"))->text(), QStringLiteral("企业号未绑定"));
    // The sign-in has ended rather than paused: the form is idle behind the dialog and nobody is
    // signed in.
    EXPECT_FALSE(container->read(loginProvider)->state().isLoggingIn);
    EXPECT_FALSE(auth()->state().isLoggedIn);
    // Turns null when the dialog is deleted, which the raw pointer can't show. The waits below run
    // events, so they must ask the guard first.
    QPointer<InviteCodeRebindDialog> guard(dialog);

    QLineEdit* field = dialog->field()->lineEdit();
    type(field, QStringLiteral("ABC12"));
    click(dialog->bindButton());
    // Five characters fail the dialog's own check, so the message is there right after the click,
    // with no wait.
    EXPECT_EQ(dialog->field()->errorLabel()->text(), QStringLiteral("企业号必须为6位"));
    // Completes "ABC123", but the code isn't submitted; only the clearing of the message is
    // tested.
    type(field, QStringLiteral("3"));  // a keystroke clears the error
    EXPECT_FALSE(dialog->field()->errorLabel()->isVisibleTo(dialog));

    // A code the server does not know: its text under the field, the dialog stays.
    field->clear();
    // Six characters, so it passes the length check and the refusal has to come from the server.
    type(field, QStringLiteral("ZZZZ99"));
    click(dialog->bindButton());
    // The guard is tested before isSubmitting(), so a deleted dialog is never called; the
    // assertion after it then fails cleanly.
    ASSERT_TRUE(waitUntil([&] { return guard && !dialog->isSubmitting(); }, 20000));
    ASSERT_TRUE(guard);
    EXPECT_TRUE(dialog->field()->errorLabel()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->field()->errorLabel()->text().isEmpty());
    EXPECT_NE(dialog->field()->errorLabel()->text(), QStringLiteral("true"));

    field->clear();
    type(field, QString::fromLatin1(kCode));
    click(dialog->bindButton());
    // A closed dialog may be deleted already or only marked as finished, and either one counts.
    ASSERT_TRUE(waitUntil([&] { return !guard || guard->isFinished(); }, 20000));
    // Nobody presses the sign-in button again: the accepted code alone must lead to the signed-in
    // state and then to the conversation route.
    ASSERT_TRUE(waitUntil([&] { return auth()->state().isLoggedIn; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == QStringLiteral("/conversation"); }));
}

class RebindDialogTest : public AuthPagesTest {
protected:
    // Signs in through the page with an account that has no enterprise code.
    InviteCodeRebindDialog* signInUnbound() {
        seedAccount(kPhone, QString::fromLatin1(kPassword), QString());
        auto* login = qobject_cast<LoginPage*>(open(QStringLiteral("/login")));
        if (!login) return nullptr;
        page = login->screen();
        click(page->agreementRow()->tickBox());
        type(page->accountField()->lineEdit(), QString::fromLatin1(kPhone));
        type(page->passwordField()->lineEdit(), QString::fromLatin1(kPassword));
        click(page->loginButton());
        InviteCodeRebindDialog* dialog = nullptr;
        // The result of the wait isn't needed: on a timeout the dialog is still null, and the
        // caller asserts on that.
        waitUntil([&] { return (dialog = InviteCodeRebindDialog::openDialog(host.get())) != nullptr; }, 20000);
        return dialog;
    }
    // Set by signInUnbound() and valid only while the sign-in page is the one on show.
    DesktopLoginPage* page = nullptr;
};

// "取消" closes the dialog with nothing retried and the page as it was.
TEST_F(RebindDialogTest, CancelLeavesThePageAsItWas) {
    InviteCodeRebindDialog* dialog = signInUnbound();
    ASSERT_TRUE(dialog);
    click(dialog->cancelButton());
    settle();
    // Looked up again through the window, since the old pointer may no longer be valid after the
    // close.
    EXPECT_FALSE(InviteCodeRebindDialog::openDialog(host.get()));
    EXPECT_FALSE(page->loginButton()->isBusy());
    EXPECT_EQ(router->currentPath(), QStringLiteral("/login"));
    EXPECT_EQ(page->accountField()->text(), QString::fromLatin1(kPhone));
    // Cancelling is silent: no toast appears, and the account text typed earlier is kept.
    EXPECT_TRUE(ToastUtils::currentText(host.get()).isEmpty());
    EXPECT_FALSE(auth()->state().isLoggedIn);
}

// Leaving the page underneath the dialog takes the dialog along.
TEST_F(RebindDialogTest, LeavingThePageClosesTheDialog) {
    // The dialog pointer is not kept, because the dialog is expected to disappear with its page.
    ASSERT_TRUE(signInUnbound());
    open(QStringLiteral("/welcome"));
    settle();
    EXPECT_FALSE(InviteCodeRebindDialog::openDialog(host.get()));
    EXPECT_EQ(router->currentPath(), QStringLiteral("/welcome"));
    // Leaving must not leave the form busy, nor let the interrupted sign-in complete.
    EXPECT_FALSE(container->read(loginProvider)->state().isLoggingIn);
    EXPECT_FALSE(auth()->state().isLoggedIn);
}

}  // namespace
}  // namespace velora::test
