// Pictures of the account pages and their dialogs, rendered offscreen with
// QWidget::grab(). Not a test: run it and look at the pictures.
//
//   auth_pages_screenshots <out-dir>
#include "core/storage/user_storage.h"
#include "core/theme/app_theme.h"
#include "features/auth/presentation/pages/desktop_forgot_password_page.h"
#include "features/auth/presentation/pages/desktop_login_page.h"
#include "features/auth/presentation/pages/desktop_register_page.h"
#include "features/auth/presentation/pages/forgot_password_page.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/pages/welcome_page.h"
#include "features/auth/presentation/providers/login_provider.h"
#include "features/auth/presentation/widgets/agreement_confirm_dialog.h"
#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/invite_code_rebind_dialog.h"
#include "features/auth/presentation/widgets/password_eye_button.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>
#include <cstdlib>

using namespace velora;

namespace {

// Private user folders and, unless told otherwise, the offscreen platform.
void prepareEnvironment() {
    test::usePrivateFolders();
    // A platform already chosen in the environment wins. The variable must be set before
    // QApplication is constructed, because that is when Qt loads its platform plugin.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void settle() {
    // One round may queue work for the next, such as a layout after a page change, so the queue is
    // emptied several times. Deferred deletes need the explicit call because no event loop is
    // running here.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void shot(QWidget* window, const QString& outDir, const QString& name) {
    settle();
    // The name "welcome" gives the file "h26-welcome.png" inside the output folder.
    const QString file = QDir(outDir).filePath(QStringLiteral("h26-") + name + QStringLiteral(".png"));
    // A picture that can't be written is only reported as FAILED on the output; the run goes on to
    // the next one.
    const bool ok = window->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

template <typename Page>
Route pageRoute(const QString& path, ProviderContainer* container) {
    return Route::page(path, path.mid(1), PageKind::Plain,
                       [container](const RouteState&) -> QWidget* { return new Page(*container); });
}

}  // namespace

int main(int argc, char** argv) {
    // Must stay ahead of QApplication, which reads the platform setting in its constructor.
    prepareEnvironment();
    QApplication app(argc, argv);
    const std::optional<QString> folder = test::outputFolder(argc, argv);
    // Without an output folder nothing is drawn and the exit status is 2.
    if (!folder) return 2;
    const QString outDir = *folder;
    AppTheme::applyToApplication(&app);
    UserStorage::instance().init();

    // The window lives on the stack after the application object, so it is destroyed first, as Qt
    // requires of widgets. The container and router below are given this window and are not
    // deleted by hand.
    QWidget window;
    window.resize(400, 600);
    AppTheme::apply(&window, AppTheme::lightTheme());
    auto* container = new ProviderContainer(&window);
    RouterConfig config;
    config.initialLocation = QStringLiteral("/welcome");
    config.routes.push_back(pageRoute<WelcomePage>(QStringLiteral("/welcome"), container));
    config.routes.push_back(pageRoute<LoginPage>(QStringLiteral("/login"), container));
    config.routes.push_back(pageRoute<RegisterPage>(QStringLiteral("/register"), container));
    config.routes.push_back(pageRoute<ForgotPasswordPage>(QStringLiteral("/forgot-password"), container));
    auto* router = new Router(config, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    window.show();
    shot(&window, outDir, QStringLiteral("welcome"));

    router->go(QStringLiteral("/login"));
    settle();
    // Taken after settle(), so the page is the one the router has finished showing. The pointer
    // serves all the sign-in pictures and must not be used once the router moves to "/register".
    auto* login = qobject_cast<LoginPage*>(router->currentPage())->screen();
    click(login->loginButton());  // unticked: the agreement dialog
    shot(&window, outDir, QStringLiteral("agreement-dialog"));
    // Agreeing ticks the box but does not sign in, which is why the sign-in button is pressed
    // again on the next line.
    click(AgreementConfirmDialog::openDialog(&window)->agreeButton());
    click(login->loginButton());  // empty fields: errors under both
    shot(&window, outDir, QStringLiteral("login-password-error"));

    type(login->accountField()->lineEdit(), QStringLiteral("velora_1024"));
    type(login->passwordField()->lineEdit(), QStringLiteral("Secret123"));
    click(login->eyeButton());
    // The busy state is set by hand, so the picture needs no request and no server. It is taken
    // back right after the picture, so that the later presses find an idle form.
    container->read(loginProvider)->setLoggingIn(true);
    shot(&window, outDir, QStringLiteral("login-busy"));
    container->read(loginProvider)->setLoggingIn(false);
    // The eye was pressed once before the busy picture; this second press undoes it.
    click(login->eyeButton());

    click(login->modeLink());
    // Switching mode keeps the account text. Without this clear the digits would be added to
    // "velora_1024".
    login->accountField()->lineEdit()->clear();
    // Seven digits, too short for a mobile number of eleven, so the press below is refused in the
    // form.
    type(login->accountField()->lineEdit(), QStringLiteral("1390012"));
    click(login->loginButton());
    shot(&window, outDir, QStringLiteral("login-sms-error"));

    // The refusal is made up here, which brings up the rebind dialog without a real sign-in.
    InviteCodeInvalid refusal;
    refusal.status = InviteCodeStatus::unavailable;
    refusal.message = QStringLiteral("企业号不可用");
    auto rebind = InviteCodeRebindDialog::show(login, *container, refusal);
    settle();
    // The dialog is looked up through the window after settle() has given it time to appear.
    InviteCodeRebindDialog* dialog = InviteCodeRebindDialog::openDialog(&window);
    shot(&window, outDir, QStringLiteral("rebind-dialog"));
    // Four characters where six are needed, so the dialog shows its own length message and sends
    // nothing.
    type(dialog->field()->lineEdit(), QStringLiteral("AB12"));
    click(dialog->bindButton());
    shot(&window, outDir, QStringLiteral("rebind-dialog-error"));
    // Closes the dialog before the router leaves the sign-in page it was opened on.
    click(dialog->cancelButton());

    router->go(QStringLiteral("/register"));
    settle();
    auto* reg = qobject_cast<RegisterPage*>(router->currentPage())->screen();
    type(reg->phoneField()->lineEdit(), QStringLiteral("1380013"));
    type(reg->inviteCodeField()->lineEdit(), QStringLiteral("VX8K2Q"));
    click(reg->registerButton());  // unticked: the agreement message under the code
    shot(&window, outDir, QStringLiteral("register"));

    router->go(QStringLiteral("/forgot-password"));
    settle();
    auto* reset = qobject_cast<ForgotPasswordPage*>(router->currentPage())->screen();
    // The phone number is unfinished, while the two passwords below are equal and draw the match
    // tick.
    type(reset->phoneField()->lineEdit(), QStringLiteral("1380013"));
    type(reset->passwordField()->lineEdit(), QStringLiteral("Velora2024"));
    type(reset->newPasswordField()->lineEdit(), QStringLiteral("Velora2024"));
    click(reset->newPasswordEye());
    shot(&window, outDir, QStringLiteral("reset"));
    // The filled form is reused at 1.3 times the text size, so the last two pictures differ only
    // in scale.
    reset->setTextScale(1.3);
    shot(&window, outDir, QStringLiteral("reset-larger-text"));
    return 0;
}
