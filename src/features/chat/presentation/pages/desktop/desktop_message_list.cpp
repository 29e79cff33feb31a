#include "features/chat/presentation/pages/desktop/desktop_message_list.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/next_frame.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

const QString kGroupPrefix = QStringLiteral("group_");

bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }
QString textOf(const std::optional<QString>& text) { return text.value_or(QString()); }

int positionOf(const QList<ChatMessage>& messages, const QString& id) {
    for (int p = 0; p < messages.size(); ++p)
        if (messages[p].msgId() == id) return p;
    return -1;
}

QPushButton* makeChip(const QString& name, QWidget* parent) {
    auto* chip = new QPushButton(parent);
    chip->setObjectName(name);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFixedHeight(32);
    chip->hide();
    return chip;
}

void styleChip(QPushButton* chip, bool strong) {
    chip->setStyleSheet(strong ? QStringLiteral("QPushButton{background:#0093FF;color:white;border:none;"
                                                "border-radius:16px;padding:0 14px;font-size:13px;}")
                               : QStringLiteral("QPushButton{background:white;color:#0093FF;border:1px solid #E5E5E5;"
                                                "border-radius:16px;padding:0 14px;font-size:13px;}"));
}

}  // namespace

DesktopMessageList::DesktopMessageList(ProviderContainer* container, QString conversationID, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("chatMessageArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    errorView_ = new QWidget(stack_);
    errorView_->setObjectName(QStringLiteral("chatErrorView"));
    auto* errorColumn = new QVBoxLayout(errorView_);
    errorColumn->addStretch();
    auto* icon = new QLabel(errorView_);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
    errorText_ = new QLabel(errorView_);
    errorText_->setObjectName(QStringLiteral("chatErrorText"));
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    errorColumn->addWidget(errorText_, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(kRetry, errorView_);
    retry_->setObjectName(QStringLiteral("chatRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (ChatNotifier* c = chat()) c->reloadMessages();
    });
    errorColumn->addWidget(retry_, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    stack_->addWidget(errorView_);

    emptyView_ = new QWidget(stack_);
    emptyView_->setObjectName(QStringLiteral("chatEmptyView"));
    stack_->addWidget(emptyView_);

    model_ = new MessageListModel(MessageListModel::Order::newestFirst, this);
    list_ = new PositionedList(stack_);
    list_->setObjectName(QStringLiteral("chatMessageList"));
    list_->setReversed(true);
    list_->setStyleSheet(QStringLiteral("background:transparent;"));
    list_->viewport()->setAutoFillBackground(false);
    list_->setEstimatedHeight([this](int row) { return model_->estimatedHeight(row); });
    list_->setRowFactory([this](int row) { return buildRow(row); });
    list_->setModel(model_);
    connect(list_, &PositionedList::visibleRowsChanged, this, &DesktopMessageList::onVisibleRowsChanged);
    // Only the person's moves trigger the bar's actions; the list's own moves set its value.
    connect(list_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &DesktopMessageList::onPersonScrolled);
    // A click into the list takes the caret from the input box: the list
    // holds the keys, so that the page and arrow keys move it.
    connect(list_, &PositionedList::emptyAreaClicked, this, [this] {
        MessageMenuManager::of(this)->closeCurrentMenu();
        const QScopedValueRollback<bool> taking(takingKeys_, true);
        list_->setFocus(Qt::MouseFocusReason);
    });
    stack_->addWidget(list_);

    quoteChip_ = makeChip(QStringLiteral("chatQuoteChip"), this);
    quoteChip_->setText(QStringLiteral("⇊ ") + kBackToQuote);
    styleChip(quoteChip_, false);
    connect(quoteChip_, &QPushButton::clicked, this, &DesktopMessageList::onQuoteChip);
    bottomChip_ = makeChip(QStringLiteral("chatBottomChip"), this);
    connect(bottomChip_, &QPushButton::clicked, this, &DesktopMessageList::onBottomChip);
    jumpChip_ = makeChip(QStringLiteral("chatJumpChip"), this);
    styleChip(jumpChip_, false);
    connect(jumpChip_, &QPushButton::clicked, this, &DesktopMessageList::handleJumpQueueNext);

    // The rows follow the window's text scale and the chat background while
    // the chat is open.
    MessageRowLook::follow(container_, this, [this] { model_->setLook(MessageRowLook::of(this)); });
    setConversation(conversationID);
}

DesktopMessageList::~DesktopMessageList() = default;

ChatNotifier* DesktopMessageList::chat() const {
    return container_ ? container_->read(chatProvider, conversationID_) : nullptr;
}

const ChatState& DesktopMessageList::state() const {
    static const ChatState none;
    ChatNotifier* c = chat();
    return c ? c->state() : none;
}

int DesktopMessageList::shownCount() const {
    return std::max(0, int(state().messages.size()) - pendingNewMessageCount_);
}

void DesktopMessageList::setConversation(const QString& conversationID) {
    if (container_ && !conversationID_.isEmpty()) container_->unwatch(chatProvider, conversationID_, this);
    conversationID_ = conversationID;
    conversations_.invalidate();
    resetLocalState();
    last_.reset();
    if (container_) {
        container_->watch(chatProvider, conversationID_, this, [this](ChatNotifier*) { onChatStateChanged(); });
        last_ = Seen::of(state());
        // A target the holder kept from an earlier page is new to this one:
        // a locate of the same message goes to it again.
        last_->targetMessageId.reset();
        last_->highlightTime.reset();
    }
    rebuild();
}

void DesktopMessageList::resetLocalState() {
    pendingNewMessageCount_ = 0;
    isAtBottom_ = true;
    awayByPerson_ = false;
    pendingScrollTargetId_.reset();
    isScrollScheduled_ = false;
    targetJumpedAtMs_.reset();
    jumpQueue_.clear();
    dividerAsked_ = false;
    dividerReached_ = false;
    jumpHighlightId_.reset();
    isPageLoading_ = false;
    loads_.invalidate();
}

void DesktopMessageList::clearScrollTarget() {
    pendingScrollTargetId_.reset();
    isScrollScheduled_ = false;
    targetJumpedAtMs_.reset();
}

bool DesktopMessageList::shouldShowTime(const ChatMessage& message, const ChatMessage& older) {
    return std::abs(message.timestamp() - older.timestamp()) > kTimeGapSeconds;
}

int DesktopMessageList::rowOfMessage(const QString& messageId) const {
    const int p = positionOf(state().messages, messageId);
    const int shown = shownCount();
    return p < 0 || p >= shown ? -1 : shown - 1 - p;
}

bool DesktopMessageList::isHighlighted(const QString& messageId) const {
    if (jumpHighlightId_ == messageId) return true;
    const ChatState& s = state();
    if (textOf(s.targetMessageId) != messageId || messageId.isEmpty()) return false;
    if (!s.highlightTime) return !isBlank(s.searchKeyword);
    return Clock::instance().nowSecs() - *s.highlightTime < 2;
}

QWidget* DesktopMessageList::messageRow(const QString& messageId) const {
    const int row = rowOfMessage(messageId);
    QWidget* widget = row < 0 ? nullptr : list_->rowWidget(row);
    // Until the list has taken a change of the messages (a failed send
    // taking its service id, say), its widgets may still stand at their
    // former rows: the one there shows another message.
    const auto* bubble = widget ? widget->findChild<MessageBubble*>() : nullptr;
    if (bubble && bubble->message().msgId() != messageId) return nullptr;
    return widget;
}

// ---- building ----

void DesktopMessageList::rebuild(int appended) {
    const ChatState& s = state();
    if (s.error && s.messages.isEmpty()) {
        errorText_->setText(*s.error);
        stack_->setCurrentWidget(errorView_);
    } else if (s.messages.isEmpty() && !s.isLoading) {
        stack_->setCurrentWidget(emptyView_);
    } else {
        if (pendingScrollTargetId_ && !isScrollScheduled_) {
            isScrollScheduled_ = true;
            QPointer<DesktopMessageList> self(this);
            afterNextFrame(this, [self, target = *pendingScrollTargetId_] {
                if (!self || !self->active_) return;
                self->scrollToMessage(target);
                self->isScrollScheduled_ = false;
                self->pendingScrollTargetId_.reset();
                self->targetJumpedAtMs_ = Clock::instance().nowMs();
            });
        }
        stack_->setCurrentWidget(list_);
    }
    model_->setLook(MessageRowLook::of(this));
    // A list filled around a target (a located window) builds the rows about
    // the target first, not the newest ones it would leave a frame later.
    if (pendingScrollTargetId_ && model_->messageCount() == 0) list_->startFillAt(rowOfMessage(*pendingScrollTargetId_), 0.5);
    const int shown = shownCount();
    if (appended > 0 && model_->messageCount() + appended == shown && shown == s.messages.size())
        model_->addNewest(s.messages.mid(shown - appended));
    else if (!(appended > 0 && model_->messageCount() == shown))  // else held back: the rows stay as they are
        model_->setMessages(s.messages.mid(0, shown));
    list_->startFillAt(-1);
    model_->setLoadingRow(s.hasMore);
    showLoadingState();
    refreshChips();
    Q_EMIT rebuilt();
}

QWidget* DesktopMessageList::buildLoadingRow() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    auto* spinner = new Spinner(QColor(0x99, 0x99, 0x99), 16, row);
    spinner->setObjectName(QStringLiteral("chatLoadingMore"));
    line->addWidget(spinner, 0, Qt::AlignCenter);
    loadingSpinner_ = spinner;
    showLoadingState();
    return row;
}

void DesktopMessageList::showLoadingState() {
    if (!loadingSpinner_) return;
    // The row keeps its widget while its key stays: it follows the loading
    // state here, and the list measures it again when its height changes.
    const bool loading = state().isLoadingMore || isPageLoading_;
    const int margin = loading ? 8 : 0;
    loadingSpinner_->parentWidget()->layout()->setContentsMargins(0, margin, 0, margin);
    loadingSpinner_->setVisible(loading);
}

QWidget* DesktopMessageList::buildUnreadDivider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setObjectName(QStringLiteral("chatUnreadDivider"));
    auto* line = new QHBoxLayout(divider);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(8);
    const QString colour = model_->look().darkBackground ? QStringLiteral("#E6E6E6") : QStringLiteral("#999999");
    auto rule = [&] {
        auto* r = new QFrame(divider);
        r->setFixedSize(40, 1);
        r->setStyleSheet(QStringLiteral("background:%1;").arg(colour));
        return r;
    };
    line->addStretch();
    line->addWidget(rule());
    auto* text = new QLabel(kUnreadDividerText, divider);
    text->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(colour));
    line->addWidget(text);
    line->addWidget(rule());
    line->addStretch();
    return divider;
}

QWidget* DesktopMessageList::buildRow(int row) {
    if (model_->isLoadingRow(row)) return buildLoadingRow();
    const ChatState& s = state();
    // A copy: the model's rows may change while the row's views are built.
    const ChatMessage m = model_->messageAt(row);
    const ChatMessage* older = model_->olderNeighbour(row);

    MessageBubble::Inputs in;
    in.message = m;
    in.showTime = !older || shouldShowTime(m, *older);
    in.ownUserId = container_ ? container_->read(userInfoProvider)->state().userId : std::nullopt;
    in.onMenuDismissed = [] {};
    in.highlighted = isHighlighted(m.msgId());
    if (conversationID_.startsWith(kGroupPrefix)) {
        const QString group = conversationID_.mid(kGroupPrefix.size());
        in.groupMembers = container_->read(groupMembersProvider, group)->state().members;
        in.groupID = conversationID_;
    }
    if (textOf(s.targetMessageId) == m.msgId()) in.searchKeyword = s.searchKeyword;
    in.look = model_->look();
    if (decorator_) decorator_(m, in);
    // A new record of a message already shown (a receipt, a status, local
    // data) keeps the content the row had, with what it holds.
    if (const QPointer<MessageBubble> earlier = bubbles_.value(m.msgId()); earlier && !earlier->isVisible()) {
        const MessageBubble::Inputs& was = earlier->inputs();
        if (was.look == in.look && was.searchKeyword == in.searchKeyword && was.selectableText == in.selectableText &&
            keepsContent(earlier->message(), m))
            in.adoptedContent = earlier->takeContent();
    }

    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 8);
    box->setSpacing(0);
    if (!m.msgId().isEmpty() && textOf(s.firstUnreadMessageId) == m.msgId()) box->addWidget(buildUnreadDivider(column));
    auto* bubble = new MessageBubble(std::move(in), column);
    bubble->setObjectName(QStringLiteral("msg_bubble_") + m.msgId());
    // Rows that went leave empty entries behind, swept now and then.
    if (bubbles_.size() > 2 * model_->rowCount() + 64)
        bubbles_.removeIf([](const auto& entry) { return entry.value().isNull(); });
    bubbles_.insert(m.msgId(), bubble);
    box->addWidget(bubble);
    return column;
}

// ---- chips ----

void DesktopMessageList::refreshChips() {
    const ChatState& s = state();
    // The chips belong to the list: none over the error or the empty view.
    const bool onList = stack_->currentWidget() == list_;
    const bool quote = onList && !isBlank(s.targetMessageId) && !isBlank(s.originMessageId) && isBlank(s.searchKeyword);
    quoteChip_->setVisible(quote);
    const bool bottom = onList && !quote && !isAtBottom_;
    if (bottom) {
        const bool held = pendingNewMessageCount_ > 0;
        bottomChip_->setText(held ? QString::number(pendingNewMessageCount_) + kNewMessagesSuffix
                                  : QStringLiteral("⇊ ") + kBackToBottom);
        styleChip(bottomChip_, held);
    }
    bottomChip_->setVisible(bottom);
    if (!jumpQueue_.isEmpty()) {
        const JumpQueueItem& head = jumpQueue_.first();
        jumpChip_->setText(QStringLiteral("↑ ") + (head.type == JumpQueueItemType::unreadDivider
                                                         ? QString::number(s.unreadCount) + kNewMessagesSuffix
                                                         : kSomeoneAtMe));
    }
    jumpChip_->setVisible(onList && !jumpQueue_.isEmpty());
    placeChips();
}

void DesktopMessageList::placeChips() {
    for (QPushButton* chip : {quoteChip_, bottomChip_, jumpChip_}) {
        chip->adjustSize();
        chip->raise();
    }
    const int right = width() - 16;
    quoteChip_->move(right - quoteChip_->width(), height() - 16 - quoteChip_->height());
    bottomChip_->move(right - bottomChip_->width(), height() - 16 - bottomChip_->height());
    jumpChip_->move(right - jumpChip_->width(), 16);
}

void DesktopMessageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChips();
}

void DesktopMessageList::onBottomChip() {
    // The person asks for the newest: an earlier move away no longer counts.
    awayByPerson_ = false;
    if (leaveLocatedWindow()) return;
    if (ChatNotifier* c = chat(); c && !isBlank(c->state().targetMessageId)) c->clearHighlight();
    releasePendingMessages(true);
}

void DesktopMessageList::onQuoteChip() {
    ChatNotifier* c = chat();
    if (!c) return;
    const QString origin = textOf(c->state().originMessageId);
    if (origin.isEmpty()) return;
    pendingScrollTargetId_.reset();
    scrollToMessage(origin);
    c->returnToQuoteOrigin();
}

// ---- the chat state's changes ----

DesktopMessageList::Seen DesktopMessageList::Seen::of(const ChatState& state) {
    return Seen{.count = state.messages.size(),
                .oldestId = state.messages.isEmpty() ? QString() : state.messages.first().msgId(),
                .newestId = state.messages.isEmpty() ? QString() : state.messages.last().msgId(),
                .hasNewer = state.hasNewer,
                .hasLoaded = state.hasLoaded,
                .targetMessageId = state.targetMessageId,
                .originMessageId = state.originMessageId,
                .highlightTime = state.highlightTime,
                .searchKeyword = state.searchKeyword,
                .firstUnreadMessageId = state.firstUnreadMessageId,
                .isSeekingFirstUnread = state.isSeekingFirstUnread};
}

void DesktopMessageList::onChatStateChanged() {
    const Seen next = Seen::of(state());
    const Seen prev = last_.value_or(Seen());
    last_ = next;
    ChatNotifier* c = chat();
    if (c && active_ && prev.hasLoaded && !next.hasLoaded && !state().isLoading) {
        // Let go of while this list still shows it (left and shown again
        // within a frame): it loads again, as an opening does.
        QPointer<ChatNotifier> chat(c);
        QMetaObject::invokeMethod(
            this,
            [chat] {
                if (chat && !chat->state().hasLoaded && !chat->state().isLoading) {
                    // What arrived meanwhile comes with the refreshes.
                    chat->startHeartbeat();
                    auto loading = chat->reloadMessages();  // runs on by itself
                    Q_UNUSED(loading);
                }
            },
            Qt::QueuedConnection);
    }
    // Only newest messages added: the rows shown take them as they are.
    const int appended = c && prev.count + c->appendedAtNewest() == next.count ? c->appendedAtNewest() : 0;

    // Arrivals at the newest end: shown at once at the bottom, else held back.
    bool scrollDown = false;
    if (next.count > prev.count && prev.count > 0 && next.oldestId == prev.oldestId) {
        if (prev.hasNewer) {
            // A newer page of a located window: its rows come in below the kept anchor.
        } else if (isAtBottom_)
            scrollDown = true;
        else
            pendingNewMessageCount_ += int(next.count - prev.count);
    } else if (isAtBottom_ && !next.hasNewer && prev.count > 0 && next.count > 0 && next.newestId != prev.newestId) {
        // The newest message replaced (a sent message taking the service's id):
        // its new row comes in below the kept anchor, so the list follows it down.
        scrollDown = true;
    }
    pendingNewMessageCount_ = std::min(pendingNewMessageCount_, int(next.count));
    // A located window: its newest row is not the chat's bottom.
    if (next.hasNewer) isAtBottom_ = false;
    if (prev.hasNewer && !next.hasNewer && isBlank(next.targetMessageId)) {
        // A located window gave way to the newest messages (a first load).
        pendingNewMessageCount_ = 0;
        isAtBottom_ = true;
        scrollDown = true;
    }
    // Followed arrivals come in below the kept anchor: the rows in view move
    // up until the list goes down below. That move is the list's own, not
    // the person's, so it leaves "at bottom" as it is.
    followingNewest_ = scrollDown;

    // The target to scroll to in the coming build.
    const QString prevTarget = textOf(prev.targetMessageId);
    const QString target = textOf(next.targetMessageId);
    const QString prevOrigin = textOf(prev.originMessageId);
    const QString origin = textOf(next.originMessageId);
    if (!prevTarget.isEmpty() && target.isEmpty()) {
        pendingScrollTargetId_.reset();
    } else if (!target.isEmpty() && target != prevTarget) {
        pendingScrollTargetId_ = target;
    } else if (!origin.isEmpty() && origin != prevOrigin) {
        pendingScrollTargetId_ = target.isEmpty() ? std::nullopt : std::optional<QString>(target);
    } else if (next.highlightTime && *next.highlightTime != 0 && next.highlightTime != prev.highlightTime &&
               !target.isEmpty()) {
        pendingScrollTargetId_ = target;
    }
    // A target among the held-back arrivals has no row yet.
    if (pendingScrollTargetId_ && rowOfMessage(*pendingScrollTargetId_) < 0 && pendingNewMessageCount_ > 0 &&
        positionOf(state().messages, *pendingScrollTargetId_) >= 0)
        pendingNewMessageCount_ = 0;

    // Rows built by this rebuild into an empty list read this state already.
    const bool filling = model_->messageCount() == 0;
    rebuild(appended);
    // What the rows read beside their own message: the keyword marks and the
    // divider need the live rows built again; a highlight alone is set on the
    // rows shown, which then fade it out.
    const bool keywordMoved = !isBlank(next.searchKeyword) && prev.targetMessageId != next.targetMessageId;
    if (!filling && (prev.searchKeyword != next.searchKeyword || prev.firstUnreadMessageId != next.firstUnreadMessageId ||
                     keywordMoved))
        list_->rebuildRows();
    else if (prev.targetMessageId != next.targetMessageId || prev.highlightTime != next.highlightTime)
        refreshHighlights();
    if (scrollDown) followNewest();
    if (prev.isSeekingFirstUnread != next.isSeekingFirstUnread) followUnreadSeek();
}

void DesktopMessageList::followUnreadSeek() {
    const ChatState& s = state();
    const auto isDivider = [](const JumpQueueItem& i) { return i.type == JumpQueueItemType::unreadDivider; };
    if (s.isSeekingFirstUnread) {
        // Older pages are read to find where the divider goes: the chip tells
        // the count the service gave meanwhile.
        if (s.unreadCount > 0 && std::none_of(jumpQueue_.cbegin(), jumpQueue_.cend(), isDivider)) {
            jumpQueue_.append({JumpQueueItemType::unreadDivider, QString(), 0});
            refreshChips();
        }
        return;
    }
    const auto waiting = std::find_if(jumpQueue_.begin(), jumpQueue_.end(), [&isDivider](const JumpQueueItem& i) {
        return isDivider(i) && i.messageId.isEmpty();
    });
    if (waiting == jumpQueue_.end()) return;
    const QString first = textOf(s.firstUnreadMessageId);
    const int p = first.isEmpty() ? -1 : positionOf(s.messages, first);
    if (p < 0 || s.unreadCount <= 0) {
        // Nowhere to go after all.
        jumpQueue_.erase(waiting);
        dividerAsked_ = false;
        refreshChips();
        return;
    }
    waiting->messageId = first;
    waiting->timestamp = s.messages[p].timestamp();
    refreshChips();
    QPointer<DesktopMessageList> self(this);
    // Once the rows of the pages read are laid out: the divider asked for
    // while it was sought is gone to now.
    afterNextFrame(this, [self, asked = std::exchange(dividerAsked_, false)] {
        if (!self || !self->active_) return;
        ChatNotifier* c = self->chat();
        if (!asked || !c || isBlank(c->state().firstUnreadMessageId)) {
            self->checkJumpQueueInView();
            return;
        }
        self->scrollToMessage(*c->state().firstUnreadMessageId);
        c->scrollToUnreadDivider();
        self->dividerReached_ = true;
        self->dropUnreadDividerItems();
    });
}

void DesktopMessageList::followNewest() {
    // At once, not a frame later: the next arrival may come before that
    // frame, and the list must already be at the newest when it does.
    if (model_->rowCount() > 0) list_->jumpTo(0, 0);
    followingNewest_ = false;
    onVisibleRowsChanged();
}

std::optional<std::pair<int, int>> DesktopMessageList::rowsInView() const {
    const QList<PositionedList::RowPosition> rows = list_->visibleRows();
    if (rows.isEmpty()) return std::nullopt;
    int lowest = rows.first().row;
    int highest = lowest;
    for (const auto& r : rows) {
        lowest = std::min(lowest, r.row);
        highest = std::max(highest, r.row);
    }
    return std::pair{lowest, highest};
}

void DesktopMessageList::onVisibleRowsChanged() {
    // A page that left the router's stack loads nothing more for the chat.
    if (!active_) return;
    if (followingNewest_) return;
    MessageMenuManager::of(this)->closeCurrentMenu();
    const std::optional<std::pair<int, int>> range = rowsInView();
    if (!range) return;
    const auto [lowest, highest] = *range;
    // The newest rows of a located window are not the chat's bottom.
    const bool atBottom = lowest < 3 && !state().hasNewer && !awayByPerson_;
    if (atBottom != isAtBottom_) {
        isAtBottom_ = atBottom;
        if (atBottom && pendingNewMessageCount_ > 0)
            releasePendingMessages(false);
        else
            refreshChips();
    }
    checkJumpQueueVisibility(lowest, highest);
    checkOriginVisibility(lowest, highest);
    loadNearEnds(lowest, highest);
}

void DesktopMessageList::onPersonScrolled() {
    const QScrollBar* bar = list_->verticalScrollBar();
    // The bar's value has not moved yet; its slider is where the move goes.
    // The newest message is at the bar's end.
    const int from = bar->value();
    const int to = bar->sliderPosition();
    if (to == from) return;
    awayByPerson_ = to < from;
    if (awayByPerson_ && isAtBottom_) {
        isAtBottom_ = false;
        refreshChips();
    }
}

void DesktopMessageList::loadNearEnds(int lowest, int highest) {
    const ChatState& s = state();
    const int count = shownCount() + (s.hasMore ? 1 : 0);
    // Older than nothing is no page: the first load comes first.
    if (shownCount() > 0 && !s.isLoading && count - 1 - highest <= 2 && s.hasMore && !isPageLoading_ &&
        !s.isLoadingMore) {
        loadOlderPage(!isBlank(s.targetMessageId));
    } else if (shownCount() > 0 && !s.isLoading && lowest <= 2 && s.hasNewer && !isPageLoading_ && !s.isLoadingMore &&
               !pendingScrollTargetId_ && !isScrollScheduled_) {
        // The newest rows of a located window in view, once it went to its target.
        loadNewerPage();
    }
}

void DesktopMessageList::checkJumpQueueVisibility(int lowest, int highest) {
    // Every place in view goes, not only the first: a mention and the
    // divider above it are often seen together. A place still sought (no
    // message yet) stays.
    while (!jumpQueue_.isEmpty() && !jumpQueue_.first().messageId.isEmpty()) {
        const int row = rowOfMessage(jumpQueue_.first().messageId);
        if (row < 0 || row < lowest || row > highest) return;
        removeJumpQueueHead();
    }
}

void DesktopMessageList::removeJumpQueueHead() {
    if (jumpQueue_.isEmpty()) return;
    const JumpQueueItem head = jumpQueue_.takeFirst();
    if (head.type == JumpQueueItemType::unreadDivider)
        if (ChatNotifier* c = chat()) c->clearUnreadState();
    Log::d(QStringLiteral("跳转队列移除 %1，剩余 %2").arg(head.messageId).arg(jumpQueue_.size()));
    refreshChips();
}

void DesktopMessageList::checkOriginVisibility(int lowest, int highest) {
    const QString origin = textOf(state().originMessageId);
    if (origin.isEmpty() || !targetJumpedAtMs_) return;
    if (Clock::instance().nowMs() - *targetJumpedAtMs_ < kOriginCheckMs) return;
    const int row = rowOfMessage(origin);
    if (row < 0 || row < lowest || row > highest) return;
    targetJumpedAtMs_.reset();
    if (ChatNotifier* c = chat()) c->clearHighlight();
}

// ---- pages ----

QCoro::Task<> DesktopMessageList::loadOlderPage(bool forSearch) {
    ChatNotifier* c = chat();
    if (!c) co_return;
    const CallGuard guard(this, loads_.next());
    const qsizetype before = state().messages.size();
    isPageLoading_ = true;
    rebuild();
    QCoro::Task<> load = forSearch ? c->loadMoreMessagesForSearch() : c->loadMoreMessages();
    co_await std::move(load);
    if (!guard) co_return;
    isPageLoading_ = false;
    // Without a quote jump under way the target is not gone to again.
    if (forSearch && isBlank(state().originMessageId)) pendingScrollTargetId_.reset();
    rebuild();
    // The page's rows come in before its read receipts are sent: a fast wheel
    // reaches the top of them meanwhile, and no row comes into view after
    // that. Still at the top, the next page follows (not after a page that
    // brought nothing: a failing load waits for the next scroll).
    if (state().messages.size() > before)
        if (const std::optional<std::pair<int, int>> range = rowsInView()) loadNearEnds(range->first, range->second);
}

QCoro::Task<> DesktopMessageList::loadNewerPage() {
    ChatNotifier* c = chat();
    if (!c) co_return;
    const CallGuard guard(this, loads_.next());
    isPageLoading_ = true;
    QCoro::Task<> load = c->loadNewerMessagesForSearch();
    co_await std::move(load);
    if (!guard) co_return;
    isPageLoading_ = false;
    pendingScrollTargetId_.reset();
    rebuild();
}

bool DesktopMessageList::leaveLocatedWindow() {
    if (!state().hasNewer) return false;
    auto returning = returnToNewest();  // runs on by itself
    Q_UNUSED(returning);
    return true;
}

QCoro::Task<> DesktopMessageList::returnToNewest() {
    ChatNotifier* c = chat();
    if (!c) co_return;
    const CallGuard guard(this);
    const QString conversationID = conversationID_;
    QCoro::Task<> load = c->returnToNewest();
    co_await std::move(load);
    if (!guard || conversationID != conversationID_) co_return;
    scrollToBottom();
}

// ---- scrolling ----

void DesktopMessageList::releasePendingMessages(bool thenToBottom) {
    const int n = pendingNewMessageCount_;
    if (n <= 0) {
        if (thenToBottom) scrollToBottom();
        return;
    }
    std::optional<PositionedList::RowPosition> kept;
    for (const auto& r : list_->visibleRows())
        if (!kept || r.row >= kept->row) kept = r;
    pendingNewMessageCount_ = 0;
    rebuild();
    QPointer<DesktopMessageList> self(this);
    afterNextFrame(this, [self, kept, n, thenToBottom] {
        if (!self) return;
        if (kept) self->jumpToRow(kept->row + n, kept->leading);
        if (thenToBottom) self->scrollToBottom();
    });
}

void DesktopMessageList::jumpToRow(int row, double alignment) {
    if (row < 0 || row >= model_->rowCount()) return;
    list_->jumpTo(row, alignment);
}

void DesktopMessageList::scrollToBottom() {
    awayByPerson_ = false;
    QPointer<DesktopMessageList> self(this);
    afterNextFrame(this, [self] {
        if (!self || self->model_->rowCount() == 0) return;
        self->list_->jumpTo(0, 0);
        // The rows in view may be those it already showed: the chips are
        // set by where the list is now, whether or not the jump moved it.
        self->onVisibleRowsChanged();
    });
}

void DesktopMessageList::scrollByPage(int pages) {
    if (stack_->currentWidget() != list_ || pages == 0) return;
    // Through the bar's own action, as the list's keys go: the move counts as
    // the person's. The newest message is at the bar's end.
    QScrollBar* bar = list_->verticalScrollBar();
    for (int i = 0; i < std::abs(pages); ++i)
        bar->triggerAction(pages < 0 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
}

void DesktopMessageList::scrollToMessage(const QString& messageId) {
    const QList<ChatMessage>& messages = state().messages;
    const int p = positionOf(messages, messageId);
    if (p < 0) {
        Log::w(QStringLiteral("未找到目标消息: %1，消息数 %2").arg(messageId).arg(messages.size()));
        return;
    }
    if (p >= shownCount()) {
        // Still held back: let the arrivals in first so that it has a row.
        pendingNewMessageCount_ = 0;
        rebuild();
    }
    const int row = rowOfMessage(messageId);
    if (row < model_->rowCount() && list_->isVisible()) {
        list_->jumpTo(row, 0.5);
        return;
    }
    QPointer<DesktopMessageList> self(this);
    afterNextFrame(this, [self, messageId] {
        if (!self) return;
        const int r = self->rowOfMessage(messageId);
        if (r >= 0 && r < self->model_->rowCount() && self->list_->isVisible())
            self->list_->jumpTo(r, 0.5);
        else
            Log::e(QStringLiteral("消息列表尚未就绪，无法定位: %1").arg(messageId));
    });
}

// ---- the jump queue ----

void DesktopMessageList::buildJumpQueue() {
    jumpQueue_.clear();
    const ChatState& s = state();
    const QString firstUnread = textOf(s.firstUnreadMessageId);
    const QString me = container_ ? textOf(container_->read(userInfoProvider)->state().userId) : QString();
    if (firstUnread.isEmpty() || me.isEmpty()) {
        refreshChips();
        return;
    }
    const int start = positionOf(s.messages, firstUnread);
    if (start >= 0) {
        for (int p = start; p < s.messages.size(); ++p) {
            const ChatMessage& m = s.messages[p];
            if (m.isSelf() || !m.atUserList()) continue;
            if (m.atUserList()->contains(me) || m.hasAtAll())
                jumpQueue_.append({JumpQueueItemType::at, m.msgId(), m.timestamp()});
        }
    }
    std::stable_sort(jumpQueue_.begin(), jumpQueue_.end(),
                     [](const JumpQueueItem& a, const JumpQueueItem& b) { return a.timestamp > b.timestamp; });
    const bool firstIsMention = std::any_of(jumpQueue_.begin(), jumpQueue_.end(),
                                            [&](const JumpQueueItem& i) { return i.messageId == firstUnread; });
    // A divider gone to already is no place to jump to.
    if (!firstIsMention && start >= 0 && !dividerReached_)
        jumpQueue_.append({JumpQueueItemType::unreadDivider, firstUnread, s.messages[start].timestamp()});
    refreshChips();
    // The head may already be in view without any scroll: checked against the
    // rows in view once the page is laid out.
    checkJumpQueueAfterFrame();
}

void DesktopMessageList::checkJumpQueueAfterFrame() {
    QPointer<DesktopMessageList> self(this);
    afterNextFrame(this, [self] {
        if (self && self->active_) self->checkJumpQueueInView();
    });
}

void DesktopMessageList::checkJumpQueueInView() {
    if (jumpQueue_.isEmpty() || stack_->currentWidget() != list_) return;
    if (const std::optional<std::pair<int, int>> range = rowsInView())
        checkJumpQueueVisibility(range->first, range->second);
}

void DesktopMessageList::dropUnreadDividerItems() {
    jumpQueue_.removeIf([](const JumpQueueItem& i) { return i.type == JumpQueueItemType::unreadDivider; });
    refreshChips();
}

void DesktopMessageList::refreshRows() { list_->rebuildRows(); }

void DesktopMessageList::refreshHighlights() {
    for (int row = 0; row < model_->messageCount(); ++row) {
        QWidget* column = list_->rowWidget(row);
        auto* bubble = column ? column->findChild<MessageBubble*>() : nullptr;
        if (bubble) bubble->setHighlighted(isHighlighted(bubble->message().msgId()));
    }
}

void DesktopMessageList::revealNewest() {
    dropUnreadDividerItems();
    if (!leaveLocatedWindow()) releasePendingMessages(true);
}

void DesktopMessageList::handleJumpQueueNext() {
    if (jumpQueue_.isEmpty()) return;
    const JumpQueueItem head = jumpQueue_.first();
    if (head.type == JumpQueueItemType::unreadDivider && head.messageId.isEmpty()) {
        // Still sought in older pages: gone to once it is placed.
        dividerAsked_ = true;
        return;
    }
    pendingScrollTargetId_.reset();
    isScrollScheduled_ = true;
    ChatNotifier* c = chat();
    if (head.type == JumpQueueItemType::unreadDivider) {
        if (c && !isBlank(c->state().firstUnreadMessageId)) scrollToMessage(*c->state().firstUnreadMessageId);
        if (c) c->scrollToUnreadDivider();
    } else {
        jumpHighlightId_ = head.messageId;
        refreshHighlights();
        scrollToMessage(head.messageId);
        QPointer<DesktopMessageList> self(this);
        Clock::instance().singleShot(std::chrono::milliseconds(kAtHighlightMs), this, [self, id = head.messageId] {
            if (!self || !self->active_ || self->jumpHighlightId_ != id) return;
            self->jumpHighlightId_.reset();
            self->refreshHighlights();
        });
    }
    isScrollScheduled_ = false;
    if (!jumpQueue_.isEmpty() && jumpQueue_.first() == head) jumpQueue_.removeFirst();
    Log::d(QStringLiteral("跳转到 %1，剩余 %2").arg(head.messageId).arg(jumpQueue_.size()));
    refreshChips();
    // The next place may be in view where the jump landed.
    checkJumpQueueInView();
    checkJumpQueueAfterFrame();
}

// ---- locating ----

QCoro::Task<> DesktopMessageList::handleLocateMessage(QString messageId, std::optional<QString> keyword) {
    ChatNotifier* c = chat();
    if (!c) co_return;
    const CallGuard guard(this, conversations_.next());
    QCoro::Task<bool> locate = c->searchAndLocateMessage(messageId, conversationID_, keyword);
    const bool found = co_await std::move(locate);
    if (!guard || found || !active_) co_return;
    if (!locateFailed_ || !locateFailed_(messageId)) ToastUtils::showCenterToast(this, kLocateFailed);
    scrollToBottom();
}

}  // namespace velora
