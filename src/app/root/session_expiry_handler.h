#pragma once

#include <QObject>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace velora {

// The steps of the reaction to an expired session, replaceable in tests.
struct SessionExpirySteps {
    // The root navigator's current context, or nullptr.
    std::function<QWidget*()> context;
    // The notice "登录状态已过期，请重新登录"; completes when it is closed.
    std::function<QCoro::Task<>(QWidget* context)> showNotice;
    std::function<QCoro::Task<>()> prepareForAuth;
    std::function<QCoro::Task<>()> logout;
    std::function<void()> goToLogin;
    std::function<QCoro::Task<>()> restoreAfterAuth;

    // The main window's steps over `logout` (the sign-in holder's sign-out).
    static SessionExpirySteps standard(std::function<QCoro::Task<>()> logout);
};

// The REST client's session-expiry hook. The client raises it once until the
// guard is cleared; the handler shows one notice, signs out, goes to "/login"
// and always clears the guard at the end, so the next expiry is reported again.
class SessionExpiryHandler : public QObject {
    Q_OBJECT
public:
    explicit SessionExpiryHandler(SessionExpirySteps steps, QObject* parent = nullptr);
    ~SessionExpiryHandler() override;

    // Installs the hook on the REST client (replacing any earlier one).
    void install();
    // One run of the reaction.
    QCoro::Task<> handle();

    int runs() const { return runs_; }

private:
    SessionExpirySteps steps_;
    int runs_ = 0;
    bool installed_ = false;
};

// The modal notice of an expired session: title "提示", one button "确定";
// a click outside does not close it. Completes when it is closed.
QCoro::Task<> showSessionExpiredNotice(QWidget* context);

}  // namespace velora
