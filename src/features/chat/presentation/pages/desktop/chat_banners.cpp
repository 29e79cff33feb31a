/*
 * Shows a group's notice and pinned messages as a row of cards, with the dialogs they open and the
 * chat page's part in both. DesktopChatPage::refreshBanners reads the group detail state and
 * pushes notice and pins into ChatBannersRow, which displays them and reports clicks as signals.
 * buildBannersRow connects those signals to dismissing the notice or opening a dialog, and the
 * pinned dialog calls back into the page to jump to a message or unpin it. Cards and pinned
 * entries are plain frames, so their clicks are caught by event filters. The page parses the pins
 * from the group's customInfo whenever it needs them.
 */
#include "features/chat/presentation/pages/desktop/chat_banners.h"

#include "features/chat/presentation/pages/desktop/chat_message_menu.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/shell_assets.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {

const QString kNoticeIcon = QStringLiteral("assets/icons/ui/megaphone.svg");
const QString kPinIcon = QStringLiteral("assets/icons/ui/pin.svg");
const QString kChevronIcon = QStringLiteral("assets/icons/ui/chevron_right.svg");
const QString kCloseIcon = QStringLiteral("assets/icons/ui/close.svg");

QLabel* iconLabel(const QString& asset, int size, QWidget* parent, std::optional<QColor> tint = std::nullopt) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(assetPixmap(asset, QSize(size, size), parent->devicePixelRatioF(), tint));
    return label;
}

QToolButton* closeIcon(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(assetPixmap(kCloseIcon, QSize(14, 14), 2.0, QColor(0x99, 0x99, 0x99))));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:2px;}"
                                         "QToolButton:hover{background:#EEEEEE;border-radius:4px;}"));
    return button;
}

// The dialogs' frame: a title row with an icon, the content, and "关闭".
QVBoxLayout* dialogColumn(WindowCard* dialog, const QString& icon, const QString& title, const QString& name) {
    // The layout is installed on the card, so later rows go in through the returned column. Child
    // names derive from `name`: "chatNoticeDialog" gives "chatNoticeDialogTitle".
    auto* col = new QVBoxLayout(dialog->card());
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    if (!icon.isEmpty()) head->addWidget(iconLabel(icon, 20, dialog->card(), QColor(0x67, 0x50, 0xA4)));
    auto* text = new QLabel(title, dialog->card());
    text->setObjectName(name + QStringLiteral("Title"));
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    head->addWidget(text, 1);
    col->addLayout(head);
    return col;
}

void addCloseButton(WindowCard* dialog, QVBoxLayout* col, const QString& name) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), dialog->card());
    close->setObjectName(name + QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#6750A4;background:transparent;"
                                        "padding:6px 14px;font-size:14px;}"
                                        "QPushButton:hover{background:#F3EFFA;border-radius:6px;}"));
    // The dialog is also the connection's context, so the lambda cannot run once it is destroyed.
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog]() { dialog->finish(false); });
    row->addWidget(close);
    col->addLayout(row);
}

// May be built without a parent: textScroll then hands it to the scroll area through setWidget.
// Plain text keeps markup in a notice or message literal.
QLabel* selectableText(const QString& text, QWidget* parent, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setStyleSheet(QStringLiteral("font-size:14px;color:#333333;"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A borderless white scrolling area around `content`.
QScrollArea* textScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, so a wrapping label breaks its lines there
    // and long text scrolls downwards.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:white;}"));
    scroll->setWidget(content);
    return scroll;
}

// Only the left button's release counts; the cast rests on the type check before it, as an event
// of that type is a QMouseEvent.
bool isClick(QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

}  // namespace

// ---- the row ----

ChatBannersRow::ChatBannersRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatBannersRow"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 8, 0, 8);
    row_->setSpacing(kGap);

    noticeClose_ = closeIcon(QStringLiteral("chatNoticeClose"), this);
    // buildCard writes the text label into noticeText_ and moves the button from the row into the
    // card.
    noticeCard_ = buildCard(QStringLiteral("chatNoticeCard"), kNoticeIcon, &noticeText_, noticeClose_);
    connect(noticeClose_, &QToolButton::clicked, this, [this]() {
        if (notice_) Q_EMIT noticeDismissed(*notice_);
    });
    pinnedCard_ = buildCard(QStringLiteral("chatPinnedCard"), kPinIcon, &pinnedText_,
                            iconLabel(kChevronIcon, 14, this, QColor(0x99, 0x99, 0x99)));
    rightSpace_ = new QWidget(this);
    rightSpace_->setObjectName(QStringLiteral("chatBannersRightSpace"));
    row_->addWidget(noticeCard_, 1);
    row_->addWidget(pinnedCard_, 1);
    row_->addWidget(rightSpace_);
    setContent(std::nullopt, {});
}

QWidget* ChatBannersRow::buildCard(const QString& name, const QString& iconAsset, ElidedLineLabel** text,
                                   QWidget* trailing) {
    auto* card = new QFrame(this);
    card->setObjectName(name);
    card->setCursor(Qt::PointingHandCursor);
    card->setFixedHeight(36);
    // The name goes into the selector, so the background and border apply to the card and not to
    // its labels.
    card->setStyleSheet(QStringLiteral("#%1{background:#F7F7F7;border:1px solid #EDEDED;border-radius:8px;}").arg(name));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(iconLabel(iconAsset, 16, card, QColor(0x67, 0x50, 0xA4)));
    *text = new ElidedLineLabel(QString(), card);
    (*text)->setObjectName(name + QStringLiteral("Text"));
    (*text)->setStyleSheet(QStringLiteral("font-size:13px;color:#333333;background:transparent;"));
    row->addWidget(*text, 1);
    trailing->setParent(card);
    row->addWidget(trailing);
    // Clicks on the icon label are ignored by it and travel up to the card, where this filter sees
    // them; the close button accepts its own.
    card->installEventFilter(this);
    return card;
}

QString ChatBannersRow::pinnedLine(const QList<PinnedMessage>& pinned) {
    QStringList texts;
    for (const PinnedMessage& p : pinned) texts.append(p.text);
    return texts.join(kPinnedSeparator);
}

void ChatBannersRow::setContent(std::optional<QString> notice, QList<PinnedMessage> pinned) {
    // An empty notice counts as none, so the card and its signals need only test notice_.
    if (notice && notice->isEmpty()) notice.reset();
    notice_ = std::move(notice);
    pinned_ = std::move(pinned);
    noticeCard_->setVisible(notice_.has_value());
    pinnedCard_->setVisible(!pinned_.isEmpty());
    // simplified() folds line breaks and runs of blanks into single spaces for the one-line card:
    // "a", two line breaks and "b" show as "a b". notice_ keeps the full text, which is what the
    // signals carry.
    if (notice_) noticeText_->setFullText(notice_->simplified());
    if (!pinned_.isEmpty()) pinnedText_->setFullText(pinnedLine(pinned_).simplified());
    const bool both = notice_ && !pinned_.isEmpty();
    // The layout already puts its spacing before the spacer, so that much is taken off: for a
    // wanted 100 and a spacing of 12 the spacer would be 88 wide.
    rightSpace_->setFixedWidth(both ? kRightSpaceTwo - row_->spacing() : kRightSpaceOne - row_->spacing());
    rightSpace_->setVisible(!isEmpty());
    setVisible(!isEmpty());
}

bool ChatBannersRow::eventFilter(QObject* watched, QEvent* event) {
    if (isClick(event)) {
        // The notice signal carries the text, the pinned one nothing: the page looks the pins up
        // again. The click is then passed on and not swallowed.
        if (watched == noticeCard_ && notice_) Q_EMIT noticeTapped(*notice_);
        if (watched == pinnedCard_ && !pinned_.isEmpty()) Q_EMIT pinnedTapped();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dialogs ----

GroupNoticeDialog::GroupNoticeDialog(QWidget* context, const QString& notice)
    : WindowCard(context, Options{.cardWidth = 440, .maxHeightFraction = 0.8, .cardName = QStringLiteral("noticeCard")}) {
    setObjectName(QStringLiteral("chatNoticeDialog"));
    QVBoxLayout* col = dialogColumn(this, kNoticeIcon, QStringLiteral("群公告"), QStringLiteral("chatNoticeDialog"));
    QScrollArea* scroll = textScroll(selectableText(notice, nullptr, QStringLiteral("chatNoticeDialogText")), card());
    scroll->setMaximumHeight(360);
    col->addWidget(scroll);
    addCloseButton(this, col, QStringLiteral("chatNoticeDialog"));
}

// Lists one entry per pin. onOpen is kept in the dialog because eventFilter calls it; onUnpin is
// copied into each button's handler instead. Without canUnpin the entries have no button and can
// only be opened.
PinnedMessagesDialog::PinnedMessagesDialog(QWidget* context, const QList<PinnedMessage>& pinned, bool canUnpin,
                                           std::function<void(const QString&)> onOpen,
                                           std::function<void(const QString&)> onUnpin)
    : WindowCard(context, Options{.cardWidth = 440, .cardName = QStringLiteral("pinnedCard")}), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("chatPinnedDialog"));
    QVBoxLayout* col = dialogColumn(this, kPinIcon, QStringLiteral("置顶消息 (%1)").arg(pinned.size()),
                                    QStringLiteral("chatPinnedDialog"));
    for (const PinnedMessage& p : pinned) {
        auto* entry = new QFrame(card());
        entry->setObjectName(QStringLiteral("chatPinnedEntry"));
        entry->setProperty("msgID", p.msgID);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(QStringLiteral("#chatPinnedEntry{background:#F7F7F7;border-radius:8px;}"
                                            "#chatPinnedEntry:hover{background:#EFEFEF;}"));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(8);
        auto* text = new QLabel(entry);
        text->setObjectName(QStringLiteral("chatPinnedEntryText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("font-size:14px;color:#333333;background:transparent;"));
        // At most two lines, cut with an ellipsis.
        const int width = 440 - 48 - 20 - 30;
        // width is 440 less the card margins (24 + 24), the entry margins (12 + 8) and 30 more, so
        // 342. Two lines make 684, and 24 are held back because wrapping at words leaves line ends
        // unused: the text is cut at 660 pixels.
        text->setText(text->fontMetrics().elidedText(p.text, Qt::ElideRight, width * 2 - 24));
        // Caps the label at two lines even if wrapping would need a third; at a line spacing of 19
        // that is 40.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
        row->addWidget(text, 1);
        if (canUnpin) {
            QToolButton* unpin = closeIcon(QStringLiteral("chatPinnedUnpin"), entry);
            unpin->setToolTip(QStringLiteral("取消置顶"));
            // id is copied since p lasts only for one turn of the loop. The entries are not
            // rebuilt after an unpin; the dialog closes instead.
            connect(unpin, &QToolButton::clicked, this, [this, onUnpin, id = p.msgID]() {
                if (onUnpin) onUnpin(id);
                finish(false);
            });
            row->addWidget(unpin, 0, Qt::AlignVCenter);
            unpinButtons_.append(unpin);
        }
        entry->installEventFilter(this);
        entries_.append(entry);
        col->addWidget(entry);
    }
    addCloseButton(this, col, QStringLiteral("chatPinnedDialog"));
}

bool PinnedMessagesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (isClick(event)) {
        for (QWidget* entry : entries_) {
            if (watched != entry) continue;
            const QString id = entry->property("msgID").toString();
            // The id was read out first, and the dialog is told to finish before the jump begins.
            // Returning true below ends the handling of this release.
            finish(false);
            if (onOpen_) onOpen_(id);
            return true;
        }
    }
    return WindowCard::eventFilter(watched, event);
}

MessageDetailDialog::MessageDetailDialog(QWidget* context, const QString& text)
    : WindowCard(context, Options{.cardWidth = 448, .cardName = QStringLiteral("messageDetailCard")}) {
    setObjectName(QStringLiteral("chatMessageDetailDialog"));
    QVBoxLayout* col = dialogColumn(this, QString(), QStringLiteral("消息详情"), QStringLiteral("chatMessageDetail"));
    QScrollArea* scroll = textScroll(selectableText(text, nullptr, QStringLiteral("chatMessageDetailText")), card());
    // Equals the card width less its side margins: 448 - 24 - 24 = 400.
    scroll->setFixedWidth(400);
    scroll->setMaximumHeight(320);
    col->addWidget(scroll);
    addCloseButton(this, col, QStringLiteral("chatMessageDetail"));
}

// ---- the page's part ----

QWidget* DesktopChatPage::buildBannersRow() {
    banners_ = new ChatBannersRow(bannerPlace_);
    connect(banners_, &ChatBannersRow::noticeDismissed, this, [this](const QString& notice) {
        if (container_ && isGroupChat()) container_->read(groupDetailProvider, groupID())->dismissNotification(notice);
    });
    connect(banners_, &ChatBannersRow::noticeTapped, this, &DesktopChatPage::showNotificationDialog);
    connect(banners_, &ChatBannersRow::pinnedTapped, this, [this]() {
        if (!container_ || !isGroupChat()) return;
        // Read at the time of the click, so the dialog lists the pins now in the state, which may
        // be newer than the row's.
        const std::optional<Group>& group = container_->read(groupDetailProvider, groupID())->state().group;
        if (group)
            showPinnedMessagesDialog(
                PinnedMessage::listFromJsonString(group->customInfo.value(GroupManager::kPinnedMessageKey)));
    });
    return banners_;
}

void DesktopChatPage::refreshBanners() {
    if (!banners_) return;
    std::optional<QString> notice;
    QList<PinnedMessage> pinned;
    if (container_ && isGroupChat()) {
        const GroupDetailState& detail = container_->read(groupDetailProvider, groupID())->state();
        if (detail.group) {
            const QString& text = detail.group->notification;
            // A dismissal is remembered by its text: with "A" dismissed, "A" stays hidden, but a
            // notice changed to "B" shows again.
            if (!text.isEmpty() && detail.dismissedNotification != text) notice = text;
            pinned = PinnedMessage::listFromJsonString(detail.group->customInfo.value(GroupManager::kPinnedMessageKey));
        }
    }
    banners_->setContent(std::move(notice), std::move(pinned));
}

void DesktopChatPage::showNotificationDialog(const QString& notification) {
    (new GroupNoticeDialog(this, notification))->present();
}

void DesktopChatPage::showPinnedMessagesDialog(const QList<PinnedMessage>& pinned) {
    bool canUnpin = false;
    if (container_ && isGroupChat()) {
        const std::optional<GroupMember>& me = container_->read(groupMembersProvider, groupID())->state().myMemberInfo;
        // While the user's own member info is not loaded, unpinning is not offered.
        canUnpin = me && (me->role == GroupRoleType::owner || me->role == GroupRoleType::admin);
    }
    // The dialog holds the callbacks below, so they check that the page still exists instead of
    // relying on `this`.
    QPointer<DesktopChatPage> self(this);
    auto* dialog = new PinnedMessagesDialog(
        this, pinned, canUnpin,
        [self](const QString& id) {
            if (self) self->handlePinnedMessageTap(id);
        },
        [self](const QString& id) {
            if (self) self->handleUnpinMessage(id);
        });
    dialog->present();
}

void DesktopChatPage::handlePinnedMessageTap(const QString& msgID) {
    if (!container_) return;
    const qint64 now = Clock::instance().nowMs();
    // Repeated taps within a second are dropped: after one at 5000 ms, 5600 is ignored and 6000
    // goes through. Zero means no tap yet.
    if (lastPinnedTapMs_ != 0 && now - lastPinnedTapMs_ < 1000) return;
    // Stored before the loading check, so a tap turned away there also starts the one-second wait.
    lastPinnedTapMs_ = now;
    ChatNotifier* chat = container_->read(chatProvider, conversationID_);
    if (chat->state().isLoadingTargetMessage) return;
    Log::i(QStringLiteral("跳转置顶消息: ") + msgID);
    chat->locateTargetMessage(msgID);
}

// msgID is taken by value because the coroutine can go on after its caller has returned. The state
// reference `loaded` is used only before the wait; the group id and container needed afterwards
// are copied first.
QCoro::Task<> DesktopChatPage::handleUnpinMessage(QString msgID) {
    if (!container_ || !isGroupChat()) co_return;
    const QString group = groupID();
    const std::optional<Group>& loaded = container_->read(groupDetailProvider, group)->state().group;
    if (!loaded || loaded->customInfo.value(GroupManager::kPinnedMessageKey).isEmpty()) co_return;
    const CallGuard guard(this);
    QPointer<ProviderContainer> container = container_;
    auto writing = rewritePinnedMessages(group, [msgID](QList<PinnedMessage> pinned) {
        // Works on the list handed to the edit and not on the state read above. An id no longer in
        // it leaves the list as it is.
        pinned.removeIf([&msgID](const PinnedMessage& p) { return p.msgID == msgID; });
        return PinnedEdit{.list = pinned};
    });
    const PinnedWrite written = co_await std::move(writing);
    // The written value is stored even if the page has gone, needing only the container; the toast
    // needs the page, hence the guard after this line.
    if (written.json && container) storePinnedJson(*container, group, *written.json);
    if (!guard) co_return;
    ToastUtils::showCenterToast(this, written.json ? QStringLiteral("取消置顶成功")
                                                   : QStringLiteral("取消置顶失败：") + written.error);
}

// Gives a copy, as the parsed list is a temporary. Nothing is returned outside a group, before the
// group has loaded or for an id that is not pinned.
std::optional<PinnedMessage> DesktopChatPage::findPinnedMessage(const QString& msgID) const {
    if (!container_ || !isGroupChat()) return std::nullopt;
    const std::optional<Group>& group = container_->read(groupDetailProvider, groupID())->state().group;
    if (!group) return std::nullopt;
    for (const PinnedMessage& p : PinnedMessage::listFromJsonString(group->customInfo.value(GroupManager::kPinnedMessageKey)))
        if (p.msgID == msgID) return p;
    return std::nullopt;
}

void DesktopChatPage::showMessageDetailDialog(const QString& text) {
    (new MessageDetailDialog(this, text))->present();
}

// The return value tells the caller whether a dialog was opened; on false nothing has been shown.
bool DesktopChatPage::showPinnedTextOf(const QString& msgID) {
    const std::optional<PinnedMessage> pinned = findPinnedMessage(msgID);
    if (!pinned) return false;
    showMessageDetailDialog(pinned->text);
    return true;
}

}  // namespace velora
