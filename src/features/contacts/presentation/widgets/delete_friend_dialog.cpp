/*
 * Asks whether to delete a friend, then runs the deletion as a coroutine with up to two awaited
 * steps. show() builds the dialog and waits for it to finish; the delete button starts doDelete(),
 * which removes the contact first and the one-to-one conversation second, so a failed contact
 * removal leaves the conversation alone. deleting_ blocks a second run, and setDeleting() keeps
 * the controls in step with it. After each wait the code checks that the dialog still exists and
 * is unfinished before it touches its members.
 */
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"

#include "im/im_managers/conversation_manager.h"
#include "domain/chat/conversation_id.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/timeout.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

DeleteFriendDialog::DeleteFriendDialog(QWidget* context, ProviderContainer* container, Contact friendContact,
                                       std::function<void(bool)> onDeleted)
    : WindowCard(context, Options{.cardWidth = 360, .dismissible = false, .cardName = QStringLiteral("deleteFriendCard")}),
      container_(container),
      friend_(std::move(friendContact)),
      onDeleted_(std::move(onDeleted)) {
    setObjectName(QStringLiteral("deleteFriendDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(0);

    // The name is another user's text: escaped before it joins the markup.
    auto* title = new QLabel(card());
    title->setObjectName(QStringLiteral("deleteFriendTitle"));
    title->setTextFormat(Qt::RichText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size:17px;color:#1A1A1A;"));
    title->setText(QStringLiteral("<b>删除好友 </b>") + friend_.displayName().toHtmlEscaped() +
                   QStringLiteral(" ？"));
    col->addWidget(title);
    col->addSpacing(18);

    keepRow_ = new QPushButton(card());
    keepRow_->setObjectName(QStringLiteral("deleteFriendKeepHistory"));
    keepRow_->setCursor(Qt::PointingHandCursor);
    keepRow_->setFlat(true);
    keepRow_->setFixedHeight(28);
    keepRow_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    auto* keepLayout = new QHBoxLayout(keepRow_);
    keepLayout->setContentsMargins(0, 0, 0, 0);
    keepLayout->setSpacing(8);
    keepMark_ = new SelectionMark(18, keepRow_);
    auto* keepText = DialogParts::plainLabel(keepRow_, QStringLiteral("deleteFriendKeepText"),
                                             QStringLiteral("保留聊天记录"),
                                             QStringLiteral("font-size:14px;color:#1A1A1A;"));
    // Lets a click on the text land on the row button beneath it, so the whole row toggles the
    // choice.
    keepText->setAttribute(Qt::WA_TransparentForMouseEvents);
    keepLayout->addWidget(keepMark_);
    keepLayout->addWidget(keepText);
    keepLayout->addStretch(1);
    col->addWidget(keepRow_);
    col->addSpacing(6);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("deleteFriendNote"),
                                           QStringLiteral("删除后仍可在会话列表查看历史消息"),
                                           QStringLiteral("font-size:12px;color:#9E9E9E;")));
    col->addSpacing(22);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    cancel_->setObjectName(QStringLiteral("deleteFriendCancel"));
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setFixedHeight(40);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E0E0E0;border-radius:8px;background:white;"
                                          "color:#1A1A1A;font-size:15px;}QPushButton:disabled{color:#BDBDBD;}"));
    delete_ = new QPushButton(QStringLiteral("删除"), card());
    delete_->setObjectName(QStringLiteral("deleteFriendConfirm"));
    delete_->setCursor(Qt::PointingHandCursor);
    delete_->setFixedHeight(40);
    delete_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #FFD6D9;border-radius:8px;background:#FFF1F2;"
                                          "color:#FF4757;font-size:15px;}"));
    spinner_ = DialogParts::buttonSpinner(delete_, QColor(0xFF, 0x47, 0x57));
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(delete_, 1);
    col->addLayout(buttons);

    // The mark shows the inverse of the flag: it is checked when the history is kept. The flag
    // starts as true, so the first click sets it to false and checks the mark.
    connect(keepRow_, &QPushButton::clicked, this, [this] {
        deleteChatHistory_ = !deleteChatHistory_;
        keepMark_->setChecked(!deleteChatHistory_);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(delete_, &QPushButton::clicked, this, [this] { doDelete(); });
}

// The one place that switches between idle and running, so the flag, the busy state, the four
// disabled controls and the spinner change together. The button's text is emptied because the
// spinner is drawn over the same spot.
void DeleteFriendDialog::setDeleting(bool deleting) {
    deleting_ = deleting;
    setBusy(deleting);
    keepRow_->setEnabled(!deleting);
    keepMark_->setEnabled(!deleting);
    cancel_->setEnabled(!deleting);
    delete_->setEnabled(!deleting);
    delete_->setText(deleting ? QString() : QStringLiteral("删除"));
    spinner_->setVisible(deleting);
}

void DeleteFriendDialog::removeConversationFromState(const QString& conversationID) {
    if (!container_) return;
    // Both providers are read only if they already exist, so a list or chat that was not in use is
    // left alone.
    if (container_->exists(conversationProvider)) container_->read(conversationProvider)->removeFromList(conversationID);
    if (container_->exists(currentChatConversationProvider)) {
        // The open chat is cleared only when it is the deleted conversation; a chat with somebody
        // else stays open.
        CurrentChatConversation* current = container_->read(currentChatConversationProvider);
        if (current->reopenId() == conversationID) current->clear();
    }
}

QCoro::Task<> DeleteFriendDialog::doDelete() {
    if (deleting_ || isFinished()) co_return;
    if (!container_) {
        Log::w(QStringLiteral("没有状态容器，无法删除好友"));
        co_return;
    }
    setDeleting(true);
    // The choice and the user ID are copied before the first wait, so both steps work with the
    // values from the moment of the click.
    const bool deleteConversation = deleteChatHistory_;
    const QString userID = friend_.userID;
    const CallGuard guard(this);

    // The result has three outcomes: true for removed, false for refused, and no value when
    // kStepLimit (8000 ms) ran out. Each step has its own limit, so the two waits together can
    // take up to about 16 seconds.
    const std::optional<bool> removed =
        co_await withTimeout(container_->read(contactsProvider)->deleteContact(userID), kStepLimit);
    // The guard has to be tested first: isFinished() reads the dialog, which may have been
    // destroyed during the wait.
    if (!guard || isFinished()) co_return;
    if (!removed) Log::w(QStringLiteral("删除好友超时: ") + userID);
    QWidget* window = parentWidget();
    // A timeout is handled like a refusal. The controls come back, so the user can try again or
    // cancel.
    if (!removed.value_or(false)) {
        ToastUtils::showCenterToast(window, QStringLiteral("删除失败"));
        setDeleting(false);
        co_return;
    }

    bool conversationDeleted = false;
    if (deleteConversation) {
        const QString conversationID = c2cConversationId(userID);
        const std::optional<bool> deleted =
            co_await withTimeout(ConversationManager::deleteConversation(conversationID), kStepLimit);
        if (!guard || isFinished()) co_return;
        if (!deleted) Log::w(QStringLiteral("删除会话超时: ") + conversationID);
        // From here on the friend is gone, so a failed or timed-out conversation step does not
        // stop the flow; it only changes the toast and the value passed to the callback.
        conversationDeleted = deleted.value_or(false);
        if (conversationDeleted) removeConversationFromState(conversationID);
    }

    // The plain success text covers two cases: the history was kept, or the conversation was
    // deleted too. The longer text appears when deletion of the conversation was asked for and did
    // not succeed.
    ToastUtils::showCenterToast(window, !deleteConversation || conversationDeleted
                                            ? QStringLiteral("已删除好友")
                                            : QStringLiteral("已删除好友，会话删除失败"));
    // Copied to a local so that the call after finish() no longer depends on the dialog's members.
    const std::function<void(bool)> onDeleted = onDeleted_;
    finish(true);
    if (onDeleted) onDeleted(deleteConversation && conversationDeleted);
}

QCoro::Task<> DeleteFriendDialog::show(QWidget* context, Contact friendContact, std::function<void(bool)> onDeleted) {
    if (!context) co_return;
    QPointer<DeleteFriendDialog> dialog = new DeleteFriendDialog(context, ProviderContainer::of(context),
                                                                 std::move(friendContact), std::move(onDeleted));
    dialog->present();
    // Suspends until the dialog reports that it has finished, whichever button led there. The
    // callback, not this coroutine, carries the outcome.
    co_await awaitSignal(dialog.data(), &WindowCard::finished);
}

}  // namespace velora
