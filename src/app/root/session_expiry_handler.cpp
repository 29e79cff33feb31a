/*
 * Reacts to the REST client's report of an expired session. install() registers a hook that calls
 * handle(), which runs the replaceable steps one after another: notice, preparation, sign-out,
 * login page, restored window. Clearing the client's guard comes last, as no further expiry is
 * reported until then.
 */
#include "app/root/session_expiry_handler.h"

#include "platform/router/global_key_service.h"
#include "core/network/dio_request.h"
#include "platform/async/signal_awaiter.h"
#include "platform/router/router.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "platform/logging/log_util.h"

#include <QMessageBox>
#include <QPointer>

namespace velora {

namespace {
QCoro::Task<> noticeOver(QPointer<QWidget> context) {
    if (!context) co_return;
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("提示"),
                                                QStringLiteral("登录状态已过期，请重新登录"), QMessageBox::NoButton,
                                                context->window());
    box->setObjectName(QStringLiteral("sessionExpiredNotice"));
    box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    // The box deletes itself when closed, hence the QPointer. open() returns at once, and the wait
    // below ends with the finished signal, without a nested event loop.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    co_await awaitSignal(box.data(), &QDialog::finished);
}

void goToLoginNow() {
    if (Router* router = GlobalKeyService::navigatorKey().currentRouter()) router->go(QStringLiteral("/login"));
}
}  // namespace

QCoro::Task<> showSessionExpiredNotice(QWidget* context) { return noticeOver(QPointer<QWidget>(context)); }

SessionExpirySteps SessionExpirySteps::standard(std::function<QCoro::Task<>()> logout) {
    SessionExpirySteps steps;
    steps.context = [] { return GlobalKeyService::navigatorKey().currentContext(); };
    steps.showNotice = showSessionExpiredNotice;
    steps.prepareForAuth = DesktopAuthWindowUtil::prepareForAuthNavigation;
    steps.logout = std::move(logout);
    steps.goToLogin = goToLoginNow;
    steps.restoreAfterAuth = DesktopAuthWindowUtil::restoreAfterAuthNavigation;
    return steps;
}

SessionExpiryHandler::SessionExpiryHandler(SessionExpirySteps steps, QObject* parent)
    : QObject(parent), steps_(std::move(steps)) {}

SessionExpiryHandler::~SessionExpiryHandler() {
    // A handler that was never installed leaves the hook alone, as it may belong to another one.
    if (installed_) DioRequest::setOnUnauthorized(nullptr);
}

void SessionExpiryHandler::install() {
    QPointer<SessionExpiryHandler> self(this);
    DioRequest::setOnUnauthorized([self] {
        if (self) {
            self->handle();
        } else {
            // With the handler gone nobody else would clear the guard, and later expiries would go
            // unreported.
            DioRequest::resetUnauthorizedState();
        }
    });
    installed_ = true;
}

QCoro::Task<> SessionExpiryHandler::handle() {
    ++runs_;
    // From here on only the copy is used and no member is touched, so the run can finish and clear
    // the guard even without the handler.
    const SessionExpirySteps steps = steps_;  // the handler may go while a step runs
    if (QWidget* context = steps.context ? steps.context() : nullptr) {
        if (steps.showNotice) co_await steps.showNotice(context);
        if (steps.prepareForAuth) co_await steps.prepareForAuth();
        if (steps.logout) co_await steps.logout();
        // The context is asked for again because the navigator may have lost it during the waits
        // above. An empty step is skipped, here as in the other places.
        if (steps.context && steps.context() && steps.goToLogin) steps.goToLogin();
        if (steps.restoreAfterAuth) co_await steps.restoreAfterAuth();
    } else {
        Log::w(QStringLiteral("[Unauthorized] no navigator context; the session stays"));
    }
    // Runs on both paths, so an expiry met without a context is reported again next time.
    DioRequest::resetUnauthorizedState();
}

}  // namespace velora
