/*
 * Lets the user select several messages of a chat and delete or forward them, and forwards a
 * single one from the row menu. The page holds a mode flag and the list of selected ids; whatever
 * changes them then calls refreshSelection, which brings the header, input area, toolbar and rows
 * into line. A forward collects its messages, asks for destinations, sends to them one after
 * another and turns a running tally into the closing toast. Pages can close during the waits, so
 * each step after one checks what it still needs.
 */
#include "features/chat/presentation/pages/desktop/chat_selection.h"

#include "domain/chat/call_message_data.h"
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/pages/desktop/forward_pickers.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "shared/preferences/chat_background_view.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

// ---- rules ----

namespace chat_forward {

// Falls back from nickname to id to a fixed word for unknown, treating an empty value like a
// missing one, so the result is never empty.
QString senderName(const ChatMessage& message) {
    if (const auto& nick = message.senderNickname(); nick && !nick->isEmpty()) return *nick;
    if (const auto& id = message.senderID(); id && !id->isEmpty()) return *id;
    return QStringLiteral("未知");
}

// Names the distinct senders in order of first appearance. Messages from A, B and A give a title
// with A and B; from three names on, the first two are followed by a word for "and others".
// Senders are compared by shown name, so two people with the same nickname count as one.
QString mergerTitle(const QList<ChatMessage>& messages) {
    QStringList names;
    for (const ChatMessage& m : messages) {
        const QString name = senderName(m);
        if (!names.contains(name)) names.append(name);
    }
    if (names.isEmpty()) return QStringLiteral("的聊天记录");
    if (names.size() == 1) return names[0] + QStringLiteral("的聊天记录");
    if (names.size() == 2) return names[0] + QStringLiteral("和") + names[1] + QStringLiteral("的聊天记录");
    return names[0] + QStringLiteral("、") + names[1] + QStringLiteral("等的聊天记录");
}

// Gives one line of a merged forward, such as "Ann: hello" for a text. Text and file messages show
// their content or file name; the other kinds get a fixed word in brackets, and types not listed
// here share a general one.
QString messageAbstract(const ChatMessage& message) {
    QString line = senderName(message);
    switch (message.type()) {
    case 1: return line + QStringLiteral(": ") + message.text().value_or(QString());
    case 3: return line + QStringLiteral(": [图片]");
    case 4: return line + QStringLiteral(": [语音]");
    case 5: return line + QStringLiteral(": [视频]");
    case 6: return line + QStringLiteral(": [文件] ") + message.fileName().value_or(QString());
    case 7: return line + QStringLiteral(": [位置]");
    case 8: return line + QStringLiteral(": [表情]");
    case 10: return line + QStringLiteral(": [聊天记录]");
    default: return line + QStringLiteral(": [消息]");
    }
}

// Voice messages and call records can't be forwarded. A custom message counts as a call record
// when its data parses as one; other custom messages pass. The row menu and forwardSelection both
// ask this rule.
bool isUnforwardable(const ChatMessage& message) {
    if (message.type() == MessageType::sound) return true;
    return message.type() == MessageType::custom && CallMessageData::fromCustomData(message.customData()).has_value();
}

QString resultText(ForwardMode mode, const ForwardTally& t) {
    // The test for at least one target matters: with none, zero muted would equal zero targets and
    // the text would speak of a muted group.
    if (t.targets > 0 && t.muted == t.targets) return QStringLiteral("该群已禁言，无法转发");
    QString done;
    switch (mode) {
    case ForwardMode::merged:
        done = QStringLiteral("合并转发完成 (%1/%2)").arg(t.successes).arg(t.targets);
        break;
    case ForwardMode::oneByOne:
        // One by one counts messages, not conversations, and leaves muted targets out of the
        // total. Three targets with one muted and four messages give (3 - 1) * 4 = 8, so seven
        // successes read as 7/8. The other two modes make one send per target and count against
        // all targets, muted ones included.
        done = QStringLiteral("逐条转发完成 (%1/%2)").arg(t.successes).arg((t.targets - t.muted) * t.messages);
        break;
    case ForwardMode::single:
        done = QStringLiteral("转发完成 (%1/%2)").arg(t.successes).arg(t.targets);
        break;
    }
    if (t.muted > 0) done += QStringLiteral("，其中 %1 个群已禁言").arg(t.muted);
    return done;
}

}  // namespace chat_forward

// ---- toolbar ----

SelectionToolbar::SelectionToolbar(Actions actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatSelectionToolbar"));
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute makes it
    // do so. The object name set above keeps the style from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatSelectionToolbar{background:white;border-top:1px solid #EDEDED;}"));
    setMinimumHeight(160);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("chatSelectionPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#chatSelectionPanel{background:#F7F7F7;border-radius:16px;}"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(32, 16, 32, 16);
    row->setSpacing(40);
    // Together with the stretch after the last button this keeps the row centred.
    row->addStretch(1);
    row->addWidget(buildActionItem(QStringLiteral("only-forward.svg"), QStringLiteral("逐条转发"),
                                   std::move(actions.forwardOneByOne), true));
    row->addWidget(buildActionItem(QStringLiteral("merge-forward.svg"), QStringLiteral("合并转发"),
                                   std::move(actions.forwardMerged), true));
    row->addWidget(buildActionItem(QStringLiteral("delete-forward.svg"), QStringLiteral("删除"),
                                   std::move(actions.deleteSelected), true));
    // Cancel shows no caption, but its label still serves as tooltip, accessible name and search
    // key.
    row->addWidget(buildActionItem(QStringLiteral("cancel-forward.svg"), QStringLiteral("取消"),
                                   std::move(actions.cancel), false));
    row->addStretch(1);
    outer->addWidget(panel, 0, Qt::AlignVCenter);
}

QWidget* SelectionToolbar::buildActionItem(const QString& icon, const QString& label, std::function<void()> action,
                                           bool showLabel) {
    auto* item = new QWidget(this);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* button = new QToolButton(item);
    button->setObjectName(QStringLiteral("selectionAction"));
    // The key that action() searches by. It is set on the cancel button too, whose caption is
    // empty.
    button->setProperty("label", label);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(QIcon(QStringLiteral(":/assets/icons/desktop/") + icon));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(52, 52);
    button->setCursor(Qt::PointingHandCursor);
    // The radius is half of the fixed 52 pixels, which makes the button a circle.
    button->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid #E6E6E6;border-radius:26px;}"
                                         "QToolButton:hover{background:#F0F0F0;}"));
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] {
        // An action may be left unset; calling an empty std::function would throw.
        if (action) action();
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    auto* text = new QLabel(showLabel ? label : QString(), item);
    text->setStyleSheet(QStringLiteral("font-size:12px;color:#666666;"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    return item;
}

// Finds a button by its label wherever it is nested in the toolbar, and gives null when there is
// none.
QWidget* SelectionToolbar::action(const QString& label) const {
    for (auto* button : findChildren<QToolButton*>(QStringLiteral("selectionAction")))
        if (button->property("label").toString() == label) return button;
    return nullptr;
}

// ---- the chat page's selection and forwards ----

void DesktopChatPage::decorateSelection(const ChatMessage& message, MessageBubble::Inputs& in) {
    // Both flags are written in every case, so a row drawn after the mode has ended loses its
    // mark.
    in.multiSelect = isSelectionMode_;
    in.selected = isSelectionMode_ && isMessageSelected(message.msgId());
    // Outside the mode the row keeps the handlers it came with.
    if (!isSelectionMode_) return;
    const QString id = message.msgId();
    in.onSelect = [this, id] { toggleMessageSelection(id); };
    // While selecting, a tap on the row toggles it just as the select mark does.
    in.onTap = in.onSelect;
}

// Expects the flag and the id list to be set already and makes the view follow them, so it must
// come last in each method that changes the selection.
void DesktopChatPage::refreshSelection() {
    // The toolbar is made when the mode is first entered and used again later.
    if (isSelectionMode_ && !selectionToolbar_) {
        SelectionToolbar::Actions actions;
        actions.forwardOneByOne = [this] { forwardSelection(ForwardMode::oneByOne); };
        actions.forwardMerged = [this] { forwardSelection(ForwardMode::merged); };
        actions.deleteSelected = [this] { deleteSelectedMessages(); };
        actions.cancel = [this] { exitSelectionMode(); };
        selectionToolbar_ = new SelectionToolbar(std::move(actions), background_);
        // In the input area's place, below the list.
        background_->layout()->addWidget(selectionToolbar_);
    }
    refreshHeader();
    refreshInputArea();
    messageList_->refreshRows();
    // Back from selecting: the keys go to the input bar again.
    if (!isSelectionMode_) returnFocusAfterMenu(true);
}

void DesktopChatPage::handleMultiSelect(const ChatMessage& message) {
    isSelectionMode_ = true;
    // Entering from the row menu starts with that message selected, whereas enterSelectionMode
    // starts with none.
    selectedMessageIds_ = {message.msgId()};
    refreshSelection();
}

void DesktopChatPage::enterSelectionMode() {
    isSelectionMode_ = true;
    selectedMessageIds_.clear();
    refreshSelection();
}

void DesktopChatPage::exitSelectionMode() {
    isSelectionMode_ = false;
    selectedMessageIds_.clear();
    refreshSelection();
}

void DesktopChatPage::toggleMessageSelection(const QString& messageId) {
    if (selectedMessageIds_.removeOne(messageId)) {
        // Taking away the last selected message also ends the mode. An empty selection made by
        // enterSelectionMode stays open, since this is reached only after a removal.
        if (selectedMessageIds_.isEmpty()) isSelectionMode_ = false;
    } else {
        selectedMessageIds_.append(messageId);
    }
    refreshSelection();
}

QCoro::Task<> DesktopChatPage::deleteSelectedMessages() {
    if (selectedMessageIds_.isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("请先选择要删除的消息"));
        co_return;
    }
    // Ids and conversation are copied before the dialog opens, so what gets deleted is what the
    // question named, even if the selection or the open chat changes meanwhile.
    const QStringList ids = selectedMessageIds_;
    const QString conversationID = conversationID_;
    const QString count = QString::number(ids.size());
    const CallGuard guard(this);
    auto asking = DialogUtil::showConfirmDialog(this, QStringLiteral("确认删除"),
                                                QStringLiteral("确定要删除选中的 ") + count + QStringLiteral(" 条消息吗？"),
                                                QStringLiteral("删除"), true);
    const std::optional<bool> answer = co_await asking;
    // A dismissed dialog may give no answer at all, which counts as a no. The container is tested
    // again because it may have gone during the wait.
    if (!guard || !answer || !*answer || !container_) co_return;
    auto deleting = container_->read(chatProvider, conversationID)->deleteMessages(ids);
    const bool deleted = co_await deleting;
    if (!guard) co_return;
    ToastUtils::showCenterToast(this, deleted ? QStringLiteral("已删除 ") + count + QStringLiteral(" 条消息")
                                              : QStringLiteral("删除失败，请重试"));
    exitSelectionMode();
}

// Gathers the messages, leaves the selection mode and then asks where to send them.
QCoro::Task<> DesktopChatPage::forwardSelection(ForwardMode mode) {
    if (selectedMessageIds_.isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("请先选择要转发的消息"));
        co_return;
    }
    if (!container_) co_return;
    // Conversation order; a selected message no longer loaded is left out.
    QList<ChatMessage> messages;
    // Walks the loaded messages and not the selected ids, because the ids stand in the order of
    // clicking. Clicking the third message and then the first still forwards the first one first.
    for (const ChatMessage& m : container_->read(chatProvider, conversationID_)->state().messages)
        if (selectedMessageIds_.contains(m.msgId()) && !chat_forward::isUnforwardable(m)) messages.append(m);
    // The selection ends before the pickers open: a cancelled picker loses it.
    exitSelectionMode();
    // Nothing is left when the selection held only voice messages or calls, or messages that are
    // no longer loaded.
    if (messages.isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("所选消息不支持转发"));
        co_return;
    }
    const CallGuard guard(this);
    auto picking = pickForwardDestinations();
    const std::optional<QStringList> targets = co_await picking;
    // A closed picker and an empty choice both end the forward without a message.
    if (!guard || !targets || targets->isEmpty()) co_return;
    auto sending = executeForward(mode, *targets, messages);
    co_await sending;
}

QCoro::Task<> DesktopChatPage::handleForward(ChatMessage message) {
    Log::i(QStringLiteral("转发消息: ") + message.msgId());
    const CallGuard guard(this);
    auto picking = pickForwardDestinations();
    const std::optional<QStringList> targets = co_await picking;
    if (!guard || !targets || targets->isEmpty()) co_return;
    // One message to each chosen target; forwardability was already settled when the menu was
    // built.
    auto sending = executeForward(ForwardMode::single, *targets, {message});
    co_await sending;
}

QCoro::Task<std::optional<QStringList>> DesktopChatPage::pickForwardDestinations() {
    if (!container_) co_return std::nullopt;
    auto picking = ForwardDestinationPage::pick(this, container_);
    std::optional<QStringList> targets = co_await picking;
    co_return targets;
}

namespace {

// Sends the forward to every target. The chat state that forwards is that of
// the conversation the messages came from, which outlives the page: a forward
// goes on to its last target when the page is closed meanwhile, and ends only
// with the container (sign-out).
QCoro::Task<ForwardTally> forwardToTargets(QPointer<ProviderContainer> container, QString conversationID,
                                           ForwardMode mode, QStringList targets, QList<ChatMessage> messages) {
    // The two lists are filled together, so a line and an id at the same position belong to the
    // same message. The lines are used only by a merged forward.
    QStringList ids;
    QStringList lines;
    for (const ChatMessage& m : messages) {
        ids.append(m.msgId());
        lines.append(chat_forward::messageAbstract(m));
    }
    const QString title = chat_forward::mergerTitle(messages);
    // The order is targets, muted, messages, successes. The two counters start at zero and grow as
    // the loop goes on.
    ForwardTally tally{int(targets.size()), 0, int(messages.size()), 0};
    // One send at a time, in order, so recipients see the conversation's order.
    for (const QString& target : targets) {
        // Looked at again before each use, since the container can go during any wait. The counts
        // reached so far are then returned.
        if (!container) co_return tally;
        auto checking = container->read(chatProvider, conversationID)->isConversationMuted(target);
        const bool muted = co_await checking;
        if (!container) co_return tally;
        // A muted target is skipped and counted, and the rest still get the forward.
        if (muted) {
            ++tally.muted;
            continue;
        }
        if (mode == ForwardMode::merged) {
            // One send carries all messages to the target, so it adds at most one success however
            // many there are.
            auto sending = container->read(chatProvider, conversationID)
                               ->forwardMultipleMessagesToConversation(lines, ids, target, title);
            const bool sent = co_await sending;
            if (sent) ++tally.successes;
            continue;
        }
        // Serves both the one-by-one and the single mode: two targets and three messages make six
        // sends. A failed send doesn't stop those that follow.
        for (const QString& id : ids) {
            if (!container) co_return tally;
            auto sending = container->read(chatProvider, conversationID)->forwardSingleMessageToConversation(id, target);
            const bool sent = co_await sending;
            if (sent) ++tally.successes;
        }
    }
    co_return tally;
}

}  // namespace

QCoro::Task<> DesktopChatPage::executeForward(ForwardMode mode, QStringList targets, QList<ChatMessage> messages) {
    const CallGuard guard(this);
    // The container and the conversation id are handed over as copies, so the sending needs
    // nothing from the page after this point.
    auto sending = forwardToTargets(container_, conversationID_, mode, targets, messages);
    const ForwardTally tally = co_await sending;
    // Only the report needs the page.
    if (!guard) co_return;
    ToastUtils::showCenterToast(this, chat_forward::resultText(mode, tally));
}

}  // namespace velora
