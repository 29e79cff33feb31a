#pragma once

#include "features/settings/presentation/account_pages/account_pane_parts.h"
#include "features/settings/presentation/account_pages/modify_invite_code_provider.h"

#include <QCoroTask>

#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace velora {

class DesktopCenteredInput;

class ProviderContainer;

// "修改企业号": the new six-character code and "修 改". As a route of the main
// window it goes back after a success; as a settings pane it stays, emptied.
class ModifyInviteCodePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeaveDelayMs = 800;

    explicit ModifyInviteCodePage(ProviderContainer* container, QWidget* parent = nullptr);

    DesktopCenteredInput* input() const { return input_; }
    QToolButton* clearButton() const { return clear_; }
    AccountSubmitButton* submitButton() const { return submit_; }
    AccountPaneCard* card() const { return card_; }
    ModifyInviteCodeNotifier* notifier() const { return notifier_; }

    QCoro::Task<> handleSubmit();

private:
    void redraw();
    void leave();

    QPointer<ModifyInviteCodeNotifier> notifier_;
    AccountPaneCard* card_ = nullptr;
    DesktopCenteredInput* input_ = nullptr;
    QToolButton* clear_ = nullptr;
    AccountSubmitButton* submit_ = nullptr;
};

}  // namespace velora
