#pragma once

#include <QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace velora {

class ProviderContainer;

// The steps of the sign-out that follows a confirmed account cancellation.
// Each step's failure is ignored and the next one still runs.
struct AccountSignOutSteps {
    std::function<QCoro::Task<>()> prepareForAuth;
    // Signs out, telling the server.
    std::function<QCoro::Task<>()> logout;
    std::function<QCoro::Task<>()> restoreAfterAuth;

    // The sign-in window size, the sign-in holder of `container`, and the
    // window shown again.
    static AccountSignOutSteps standard(ProviderContainer* container);
};

// What cancelling an account means, and the button that confirms it. The
// client sends no cancellation of its own: confirming signs the user out and
// shows the welcome page.
class AccountCancellationPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountCancellationPage(ProviderContainer* container, QWidget* parent = nullptr);

    void setSteps(AccountSignOutSteps steps) { steps_ = std::move(steps); }
    QPushButton* cancelButton() const { return cancel_; }

    // The confirmation, then the sign-out when confirmed.
    QCoro::Task<> confirmCancellation();
    QCoro::Task<> performLogout();

private:
    AccountSignOutSteps steps_;
    QPushButton* cancel_ = nullptr;
};

}  // namespace velora
