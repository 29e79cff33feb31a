/*
 * Takes the register page through one whole sign-up: with the agreement unticked both buttons are
 * refused, with it ticked the code request and then the registration go through, and the page
 * leaves for the conversations. The steps build on each other, so their order matters: the code is
 * fetched only after the toast says it was sent, and the login state is read only after the
 * success toast.
 */
#include "auth_pages_fixture.h"

#include "features/auth/presentation/pages/desktop_register_page.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/send_code_button.h"
#include "shared/utils/toast_utils.h"

#include "../support/test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace velora::test {
namespace {

class RegisterPageTest : public AuthPagesTest {
protected:
    static constexpr const char* kNewPhone = "13700000077";

    // The cast yields null if the route opened some other page, and that null is passed on so the
    // test's ASSERT stops before any field is touched.
    DesktopRegisterPage* openRegister() {
        auto* page = qobject_cast<RegisterPage*>(open(QStringLiteral("/register")));
        return page ? page->screen() : nullptr;
    }
    RegisterNotifier* form() { return container->read(registerProvider); }
    // Visibility is asked relative to the field, so a hidden label counts as no error even if it
    // still holds an old text.
    static QString shownError(AuthTextField* field) {
        return field->errorLabel()->isVisibleTo(field) ? field->errorLabel()->text() : QString();
    }
};

TEST_F(RegisterPageTest, NewPhoneRegistersSignsInAndLeavesForTheConversationsHalfASecondLater) {
    form()->toggleAgreement(true);  // left over from an earlier visit
    DesktopRegisterPage* page = openRegister();
    ASSERT_TRUE(page);
    EXPECT_FALSE(form()->state().isAgreed);  // every visit starts from the empty form

    // Unticked: both the code request and the registration are refused under the code field.
    type(page->phoneField()->lineEdit(), QString::fromLatin1(kNewPhone));
    ASSERT_TRUE(waitUntil([&] { return page->sendCodeButton()->isEnabled(); }));
    click(page->sendCodeButton());
    ASSERT_TRUE(waitUntil([&] { return !form()->state().isSendingCode; }));
    EXPECT_EQ(shownError(page->codeField()), QStringLiteral("请先勾选用户协议"));
    click(page->registerButton());
    settle();
    EXPECT_EQ(shownError(page->codeField()), QStringLiteral("请先勾选用户协议"));

    // The enterprise field's clear button shows exactly while it holds text.
    QToolButton* clear = page->inviteCodeField()->clearButton();
    EXPECT_FALSE(clear->isVisibleTo(page));
    // Seven characters go in and the last is dropped, leaving TEST01, which kCode has to equal.
    type(page->inviteCodeField()->lineEdit(), QStringLiteral("TEST012"));  // cut at 6
    EXPECT_EQ(page->inviteCodeField()->text(), QString::fromLatin1(kCode));
    EXPECT_TRUE(clear->isVisibleTo(page));

    click(page->agreementRow()->tickBox());
    click(page->sendCodeButton());
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(host.get()) == QStringLiteral("验证码已发送"); }, 20000));
    EXPECT_EQ(page->sendCodeButton()->text(), QStringLiteral("60s"));
    // The code is looked up by phone number, so this must be the number typed above.
    const QString code = control(QStringLiteral("/sms-code?phone=") + QString::fromLatin1(kNewPhone))
                             .object().value("code").toString();
    ASSERT_EQ(code.size(), 6);
    type(page->codeField()->lineEdit(), code);

    click(page->registerButton());
    EXPECT_TRUE(page->registerButton()->isBusy());
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(host.get()) == QStringLiteral("注册成功"); }, 20000));
    EXPECT_TRUE(auth()->state().isLoggedIn);
    // Read before the wait below: at the moment of the success toast the page has not left yet.
    EXPECT_EQ(router->currentPath(), QStringLiteral("/register"));
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == QStringLiteral("/conversation"); }));
    EXPECT_TRUE(host->isVisible());  // not hidden first, unlike a sign-in
}

}  // namespace
}  // namespace velora::test
