/*
 * Shows one conversation's history as a dialog card and keeps it in step with a session object.
 * Search text and filter clicks go to the session; its change signal comes back through refresh(),
 * which restyles the filter labels and passes the history to the result list. That list calls
 * buildRow() for its rows, and each row captures only its index. A click leads to openChatAt(),
 * which looks the message up again by that index and lets the session open the chat, closing
 * picker and dialog on the way. Copy keys are caught at both the field and the dialog.
 */
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"

#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"
#include "features/chat/presentation/chat_history/pages/chat_history_results.h"
#include "features/chat/presentation/chat_history/pages/chat_history_session.h"
#include "features/chat/presentation/chat_history/pages/chat_history_texts.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velora {

namespace {

constexpr int kAvatar = 40;

// A hit's row: a click anywhere outside the bubble's own targets opens it.
class HitRow : public QWidget {
public:
    HitRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("chatHistoryRow"));
        // A plain QWidget subclass paints no style sheet background without this attribute, so the
        // hover colour would not show.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#chatHistoryRow:hover{background:#F7F8FA;}"));
    }

protected:
    // QWidget ignores a press by default and passes it to the parent. Accepting it keeps the press
    // here, so the matching release is delivered to this row too.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Dragging off the row before letting go cancels the click, since the release position is
        // then outside rect(). An empty callback is allowed and does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QLabel* greyLabel(QWidget* parent, const QString& name, const QString& text) {
    return DialogParts::plainLabel(parent, name, text, QStringLiteral("font-size:12px;color:#999999;"));
}

// The mark points left for own messages, whose content sits on the right, and right for those of
// others. It may be made without a parent when something else is to take it in.
QLabel* chevron(QWidget* parent, bool left) {
    auto* mark = new QLabel(left ? QStringLiteral("‹") : QStringLiteral("›"), parent);
    mark->setObjectName(QStringLiteral("chatHistoryChevron"));
    mark->setStyleSheet(QStringLiteral("font-size:18px;color:#C4C7CC;"));
    return mark;
}

}  // namespace

DesktopChatHistoryPage* DesktopChatHistoryPage::show(QWidget* context, const QString& conversationID, bool isGroup,
                                                     const std::optional<QString>& displayName) {
    // Callers must be ready for null: without a context there is no window to cover.
    if (!context) return nullptr;
    ProviderContainer* container = ProviderContainer::of(context);
    // A context outside any container scope falls back to the root container, so the session gets
    // the application-wide state.
    if (!container) container = ProviderContainer::root();
    auto* page = new DesktopChatHistoryPage(context, container, conversationID, isGroup, displayName);
    page->present();
    return page;
}

QString DesktopChatHistoryPage::titleFor(const std::optional<QString>& displayName) {
    // Only a missing name gives the short title. An empty but present name still takes the long
    // form, with nothing between the quotes.
    if (!displayName) return QStringLiteral("聊天记录");
    return QStringLiteral("与\"") + *displayName + QStringLiteral("\"的聊天记录");
}

// The order of the steps matters: session_ has to exist before bindField() and the signal
// connections, and both the filter labels and results_ before refresh(), which uses them.
DesktopChatHistoryPage::DesktopChatHistoryPage(QWidget* context, ProviderContainer* container, QString conversationID,
                                               bool isGroup, std::optional<QString> displayName)
    : WindowCard(context, Options{.cardWidth = kWidth,
                                  .radius = 12,
                                  .maxHeightFraction = kHeight,
                                  .cardName = QStringLiteral("chatHistoryCard")}),
      isGroup_(isGroup),
      router_(historyRouter(context)) {
    setObjectName(QStringLiteral("desktopChatHistoryPage"));
    // The height follows the window rather than the content, so the card does not jump as hits
    // come and go. A window 1000 high gives a card of 800; resizeEvent() repeats the sum later.
    card()->setFixedHeight(int(context->window()->height() * kHeight));
    session_ = new ChatHistorySession(container, std::move(conversationID), this);

    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 16, 0, 0);
    col->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 0, 16, 12);
    auto* title = new ElidedLineLabel(titleFor(displayName), card());
    title->setObjectName(QStringLiteral("chatHistoryTitle"));
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    titleRow->addWidget(title, 1);
    auto* close = DialogParts::closeButton(card());
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    titleRow->addWidget(close);
    col->addLayout(titleRow);

    field_ = DialogParts::searchField(card(), QStringLiteral("chatHistorySearch"), QStringLiteral("搜索"));
    clear_ = session_->bindField(field_);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(20, 0, 20, 8);
    fieldRow->addWidget(field_);
    col->addLayout(fieldRow);
    col->addWidget(buildFilters());

    auto* divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#EEEEEE;border:none;"));
    col->addWidget(divider);

    results_ = new ChatHistoryResults(
        [this](const QList<ChatMessage>& messages, int index) { return buildRow(messages, index); }, card());
    col->addWidget(results_, 1);

    connect(session_, &ChatHistorySession::historyChanged, this, [this] { refresh(); });
    // Rows read the member list while they are built, so names that arrive later show only after a
    // rebuild. The filter labels don't depend on members and are left alone.
    connect(session_, &ChatHistorySession::membersChanged, results_, &ChatHistoryResults::rebuildRows);
    // The rows follow the window's text scale while the history is open.
    MessageRowLook::follow(container, results_, [results = results_] { results->rebuildRows(); });
    results_->setHistory(session_->history());
    // Styles the labels for the starting filter now, without waiting for the first historyChanged.
    refresh();
    // The keyword field holds the keys; a copy with a hit's text selected
    // and nothing selected in the field copies the hit's text.
    field_->installEventFilter(this);
    field_->setFocus();
}

// Asks for the selection of each listed message in list order and stops at the first text that
// isn't empty. If several hits held a selection, the earliest in the list would win.
std::optional<QString> DesktopChatHistoryPage::selectedHitText() {
    for (const ChatMessage& m : results_->model()->messages())
        if (std::optional<QString> text = TextMessage::getSelectedTextForMessage(this, m.msgId());
            text && !text->isEmpty())
            return text;
    return std::nullopt;
}

// Serves both the ShortcutOverride and the KeyPress that Qt sends for one key stroke. A selection
// in the field comes first: returning false then leaves the key to the line edit's own copy. It
// also returns false when no hit has selected text, so the normal handling goes on.
bool DesktopChatHistoryPage::copySelectedHit(QKeyEvent* key) {
    if (!key->matches(QKeySequence::Copy) || field_->hasSelectedText()) return false;
    const std::optional<QString> text = selectedHitText();
    if (!text) return false;
    // Plain text, never taken for one of the chat's own clipboard markers.
    if (key->type() == QEvent::KeyPress)
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(*text);
    key->accept();
    return true;
}

bool DesktopChatHistoryPage::eventFilter(QObject* watched, QEvent* event) {
    // The type test has to come before the cast, as only these two event types are known here to
    // be QKeyEvents. Returning true keeps the line edit from seeing a key that was already used.
    if (watched == field_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        copySelectedHit(static_cast<QKeyEvent*>(event)))
        return true;
    return WindowCard::eventFilter(watched, event);
}

// Covers the copy key when it reaches the dialog itself rather than the field, for instance after
// the focus has moved away. Other keys keep the card's own handling.
void DesktopChatHistoryPage::keyPressEvent(QKeyEvent* event) {
    if (!copySelectedHit(event)) WindowCard::keyPressEvent(event);
}

QWidget* DesktopChatHistoryPage::buildFilters() {
    auto* bar = new QWidget(card());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 8);
    row->setSpacing(20);
    QList<std::pair<FilterType, QString>> filters{{FilterType::all, QStringLiteral("全部")}};
    // The member label exists only in a group and comes second, so a group shows five labels and
    // other conversations four.
    if (isGroup_) filters.append({FilterType::member, QStringLiteral("群成员")});
    filters.append({{FilterType::file, QStringLiteral("文件")},
                    {FilterType::image, QStringLiteral("图片")},
                    {FilterType::video, QStringLiteral("视频")}});
    for (const auto& [filter, text] : filters) {
        auto* label = new QPushButton(text, bar);
        label->setObjectName(QStringLiteral("chatHistoryFilter"));
        label->setCursor(Qt::PointingHandCursor);
        label->setFlat(true);
        // The init capture stores a copy of the filter type, so the handler doesn't depend on the
        // local list, which is gone when the function returns.
        connect(label, &QPushButton::clicked, this, [this, filter = filter] { onFilter(filter); });
        row->addWidget(label);
        labels_.insert(text, label);
        // The same button is kept under two keys: refresh() finds it by filter type, while
        // filterLabels() offers it by its text.
        byFilter_.insert(filter, label);
    }
    row->addStretch(1);
    return bar;
}

void DesktopChatHistoryPage::onFilter(FilterType filter) {
    // The keyword in the field is the one the tab searches with, typed only
    // or searched with Enter: "全部" never asks for a keyword the field shows.
    session_->takeFieldKeyword(field_->text());
    // A null result means no picker was opened, and the earlier pointer is kept. As a QPointer it
    // clears itself once that picker is destroyed.
    if (ChatHistoryMemberPicker* picker = session_->pickFilter(filter, this)) picker_ = picker;
}

void DesktopChatHistoryPage::refresh() {
    const ChatHistoryState state = session_->state();
    for (auto it = byFilter_.cbegin(); it != byFilter_.cend(); ++it) {
        // The highlight follows the session's state and not the click, so a label lights up only
        // once its filter is really the current one.
        const bool chosen = it.key() == state.filterType;
        it.value()->setStyleSheet(
            chosen ? QStringLiteral("QPushButton{border:none;font-size:14px;font-weight:600;color:#3D8FED;}")
                   : QStringLiteral("QPushButton{border:none;font-size:14px;color:#666666;}"));
    }
    results_->setHistory(session_->history());
}

// Builds one hit as a mirrored pair of layouts: own messages have the time, "我" and the avatar at
// the right end, others start with the avatar and the name. The row is returned without a parent,
// so placing it is up to the caller.
QWidget* DesktopChatHistoryPage::buildRow(const QList<ChatMessage>& messages, int index) {
    const ChatMessage message = messages.at(index);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its Task object.
    auto* row = new HitRow([this, index] { openChatAt(index); }, nullptr);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 10, 20, 10);
    line->setSpacing(10);
    const bool own = message.isSelf();
    // Taken fresh for each row, and used both for the sender name here and for the bubble below.
    const std::optional<QList<GroupMember>> members = session_->members();
    const QString sender = ChatHistoryTexts::senderName(message, members);

    UserAvatar::Params face;
    face.faceUrl = message.senderFaceUrl();
    face.name = sender;
    face.size = kAvatar;
    face.radius = 12;
    auto* avatar = new UserAvatar(std::move(face), row);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    const QString time = ChatHistoryTexts::rowTime(message.timestamp());
    if (own) {
        header->addStretch(1);
        header->addWidget(greyLabel(row, QStringLiteral("chatHistoryTime"), time));
        header->addSpacing(8);
        header->addWidget(greyLabel(row, QStringLiteral("chatHistorySender"), QStringLiteral("我")));
    } else {
        auto* name = new ElidedLineLabel(sender, row);
        name->setObjectName(QStringLiteral("chatHistorySender"));
        name->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
        header->addWidget(name, 1);
        header->addSpacing(8);
        header->addWidget(greyLabel(row, QStringLiteral("chatHistoryTime"), time));
    }
    column->addLayout(header);

    MessageBubble::Inputs in;
    in.message = message;
    // Clicks the bubble handles itself may not reach the row, so it gets the same action.
    in.onTap = [this, index] { openChatAt(index); };
    in.groupMembers = members;
    in.groupID = session_->groupId();
    in.previewWithConversation = true;
    // The list is read when the callback runs, so it includes hits loaded after this row was
    // built. The QPointer covers a callback that outlives the result list; it then gets an empty
    // list.
    in.mediaList = [results = QPointer<ChatHistoryResults>(results_)] {
        return results ? results->model()->messages() : QList<ChatMessage>();
    };
    in.sameKindOnly = true;
    // The row draws its own avatar beside the column, and a second one in the bubble would repeat
    // it.
    in.hideAvatar = true;
    in.hideReadState = true;
    in.avatarOpensProfile = true;
    in.selectableText = true;
    in.look = MessageRowLook::of(this);
    // The bubble spans the column and places its content itself; the chevron
    // rides beside the content.
    in.trailingView = chevron(nullptr, own);
    auto* bubble = new MessageBubble(std::move(in), row);
    bubble->setObjectName(QStringLiteral("chatHistoryBubble"));
    column->addWidget(bubble);

    if (own) {
        line->addLayout(column, 1);
        line->addWidget(avatar, 0, Qt::AlignTop);
    } else {
        line->addWidget(avatar, 0, Qt::AlignTop);
        line->addLayout(column, 1);
    }
    return row;
}

QCoro::Task<> DesktopChatHistoryPage::openChatAt(int index) {
    const QList<ChatMessage> messages = session_->state().messages;
    // The index dates from when the row was built, while the messages are those of now. If the
    // list has become shorter since, the click is ignored instead of reading past the end.
    if (index < 0 || index >= messages.size()) co_return;
    QPointer<DesktopChatHistoryPage> self(this);
    // Runs later, from inside the session's coroutine, when the page may already be gone; hence
    // the guarded pointer instead of `this`. The picker is closed before the page that opened it.
    const auto closeAll = [self] {
        if (!self) return;
        if (self->picker_) self->picker_->finish(false);
        self->finish(false);
    };
    co_await session_->openChatAt(messages.at(index), router_, closeAll);
}

void DesktopChatHistoryPage::resizeEvent(QResizeEvent* event) {
    // The card keeps 80 % of the window's height, whatever it shows.
    WindowCard::resizeEvent(event);
    // The new height has to be set before placeCard(), so that the card is placed by its current
    // size. A height of 600 gives 480.
    card()->setFixedHeight(int(event->size().height() * kHeight));
    placeCard();
}

}  // namespace velora
