/*
 * Shows a single friend application and lets the user answer it. The app bar is built once, while
 * the content under it is rebuilt as a whole when the looked-up profile arrives or the busy state
 * changes. Text typed as a remark is mirrored into a member, so it survives those rebuilds. An
 * answer marks the page busy and awaits the requests provider; then it either brings the buttons
 * back with a failure toast or closes the page with the outcome.
 */
#include "features/contacts/presentation/pages/friend_request_detail_page.h"

#include "im/im_managers/friendship_manager.h"
#include "features/contacts/presentation/pages/friend_request_display.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

FriendRequestDetailPage::FriendRequestDetailPage(ProviderContainer* container, ContactApplication application,
                                                 QWidget* parent)
    : QWidget(parent), container_(container), application_(std::move(application)) {
    setObjectName(QStringLiteral("friendRequestDetailPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#friendRequestDetailPage{background:#F5F5F5;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    QPushButton* back = nullptr;
    auto* bar = DialogParts::appBar(this, QStringLiteral("新朋友"), QStringLiteral("friendRequestDetailBack"),
                                    QStringLiteral("friendRequestDetailTitle"), &back);
    col->addWidget(bar);
    // Back does nothing while an answer is under way, so the pop in close() finds this page still
    // on the router.
    connect(back, &QPushButton::clicked, this, [this] {
        if (busy_ != Action::None) return;
        if (Router* router = Router::of(this)) router->pop();
    });

    auto* host = new QWidget(this);
    bodyHost_ = new QVBoxLayout(host);
    bodyHost_->setContentsMargins(16, 12, 16, 16);
    col->addWidget(host, 1);
    rebuild();
    lookUpProfile();
}

QCoro::Task<> FriendRequestDetailPage::lookUpProfile() {
    // Without a user id there is nothing to look up: the page counts as loaded and keeps showing
    // the application's own fields.
    if (application_.userID.isEmpty()) {
        profileLoaded_ = true;
        co_return;
    }
    // The page may be destroyed during the await, so members are touched only after the guard has
    // been checked.
    const CallGuard guard(this);
    std::optional<Contact> profile = co_await FriendshipManager::getUserInfo(application_.userID);
    if (!guard) co_return;
    profile_ = std::move(profile);
    profileLoaded_ = true;
    rebuild();
}

void FriendRequestDetailPage::rebuild() {
    // The old body is hidden at once but deleted later, because a rebuild can start in the click
    // handler of a button inside it.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(bodyHost_->parentWidget());
    body_->setAttribute(Qt::WA_TransparentForMouseEvents, busy_ != Action::None);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(FriendRequestDisplay::infoCard(body_, application_, profile_, false, remark_, kRemarkLimit,
                                                  &remarkEdit_));
    connect(remarkEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { remark_ = text; });
    const auto buttons = FriendRequestDisplay::answerButtons(body_, col, application_.type == 1,
                                                             busy_ == Action::Accept, busy_ == Action::Reject,
                                                             QStringLiteral("#8A8A8A"));
    // Both buttons are null for an application the user sent, so testing one of them is enough.
    if (buttons.accept) {
        connect(buttons.accept, &QPushButton::clicked, this, [this] { handleAccept(); });
        connect(buttons.reject, &QPushButton::clicked, this, [this] { handleReject(); });
    }
    col->addStretch(1);
    bodyHost_->addWidget(body_);
    body_->show();
}

void FriendRequestDetailPage::close(const QString& outcome) {
    Router* router = Router::of(this);
    // The widget that carries the toast is picked before the pop, since this page may go away with
    // it.
    QWidget* below = router ? static_cast<QWidget*>(router->view()) : parentWidget();
    if (router) router->pop();
    ToastUtils::showCenterToast(below ? below : this, outcome);
}

QCoro::Task<> FriendRequestDetailPage::handleAccept() {
    if (busy_ != Action::None || application_.userID.isEmpty() || !container_) co_return;
    // These copies let the acceptance run to its end without the page: the remark is still saved
    // and the greeting still sent if the page is destroyed meanwhile. The guard is therefore
    // checked only after both awaits.
    const QString userID = application_.userID;
    const QString remark = remark_;
    QPointer<ProviderContainer> holders = container_;
    busy_ = Action::Accept;
    rebuild();
    const CallGuard guard(this);
    const bool accepted = co_await holders->read(friendRequestsProvider)->acceptApplication(userID);
    QString outcome;
    if (accepted) outcome = co_await FriendRequestDisplay::finishAcceptance(holders, userID, remark);
    if (!guard) co_return;
    busy_ = Action::None;
    if (!accepted) {
        rebuild();
        ToastUtils::showCenterToast(this, QStringLiteral("操作失败"));
        co_return;
    }
    close(outcome);
}

QCoro::Task<> FriendRequestDetailPage::handleReject() {
    if (busy_ != Action::None || application_.userID.isEmpty() || !container_) co_return;
    busy_ = Action::Reject;
    rebuild();
    const CallGuard guard(this);
    const bool rejected = co_await container_->read(friendRequestsProvider)->rejectApplication(application_.userID);
    // A rejection has no follow-up work, so a destroyed page simply ends here.
    if (!guard) co_return;
    busy_ = Action::None;
    if (!rejected) {
        rebuild();
        ToastUtils::showCenterToast(this, QStringLiteral("操作失败"));
        co_return;
    }
    close(QStringLiteral("已拒绝好友申请"));
}

}  // namespace velora
