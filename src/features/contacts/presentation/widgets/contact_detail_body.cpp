/*
 * Shows one user's contact details and carries out what is done from them: editing the remark,
 * pinning, muting, adding and deleting. The user's state and the conversation list are watched,
 * and a change goes to refresh, which either moves the switches or, when the shape differs, has
 * rebuild replace the whole body. rebuild gets the new body from buildState, while buildBody lays
 * out the shared rows as cards or as one column. An open remark field holds refresh off until
 * editing ends. Methods that go on after a wait check a guard before touching the object again.
 */
#include "features/contacts/presentation/widgets/contact_detail_body.h"

#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/contacts/presentation/widgets/contact_profile_head.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/contacts/presentation/widgets/notice_dialog.h"
#include "im/im_managers/conversation_manager.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace velora {

namespace {

// The rows of the cards (the sidebar) and of the white column (the page).
const QString kCardRowStyle = QStringLiteral(
    "QPushButton{border:none;background:transparent;text-align:left;}"
    "QPushButton:hover{background:#F5F6F7;border-radius:8px;}");
// Font and colour are set here because the column's arrow rows draw the title as the button's own
// text; the card rows put it in a label with its own style.
const QString kColumnRowStyle = QStringLiteral(
    "QPushButton{border:none;background:transparent;text-align:left;padding:0 4px;font-size:14px;color:#1A1A1A;}"
    "QPushButton:hover{background:#F5F6F7;border-radius:6px;}");
const QString kTitleStyle = QStringLiteral("font-size:14px;color:#1A1A1A;background:transparent;");

// The object name is also the style selector, which keeps the white background and the round
// corners off the widgets inside the card.
QFrame* card(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:10px;}").arg(name));
    return frame;
}

QVBoxLayout* cardColumn(QFrame* card, int horizontal, int vertical) {
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(horizontal, vertical, horizontal, vertical);
    l->setSpacing(0);
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE;"));
    return line;
}

// Scrolls the new body to where the old one was, as its content is laid out
// (the range grows as the layout settles), until it gets there or the user
// scrolls it.
void holdScroll(QScrollArea* area, int value) {
    // At the top there is nothing to restore. Otherwise, with an old position of 300, a range
    // growing to 120 and then 450 moves the bar to 120, then to 300, where following stops.
    if (value <= 0) return;
    QScrollBar* bar = area->verticalScrollBar();
    // Shared by both handlers, so that whichever fires first can cut both connections. The handles
    // are filled in only after the lambdas have been made, hence the pointer.
    auto links = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    const auto release = [links] {
        for (const QMetaObject::Connection& link : *links) QObject::disconnect(link);
    };
    (*links)[0] = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, release](int, int max) {
        bar->setValue(std::min(value, max));
        if (max >= value) release();
    });
    (*links)[1] = QObject::connect(bar, &QScrollBar::actionTriggered, bar, [release](int) { release(); });
}

}  // namespace

ContactDetailBody::ContactDetailBody(ProviderContainer* container, QString userID, Look look, QWidget* parent)
    : QWidget(parent), container_(container), userID_(std::move(userID)), look_(std::move(look)) {
    // Without a container nothing is watched; the methods that need state test for this
    // themselves.
    if (!container_) return;
    container_->watch(userDetailProvider, userID_, this, [this](UserDetailNotifier*) { refresh(); });
    // Every message changes the list: the body changes only when what it shows does.
    container_->watch(conversationProvider, this, [this](ConversationNotifier*) {
        // The pin comes first, so that a rebuild started by refresh already draws the new flag.
        followListedPin();
        refresh();
    });
}

ContactDetailBody::~ContactDetailBody() {
    // Child widgets are deleted by the base class, after this part of the object is gone, so the
    // field stops reporting its events here first.
    if (remarkEdit_) remarkEdit_->removeEventFilter(this);
}

// Read from the state on each call, so it can change or be empty from one call to the next.
// Callers take a copy and test it.
std::optional<Contact> ContactDetailBody::user() const {
    if (!container_) return std::nullopt;
    return container_->read(userDetailProvider, userID_)->state().user;
}

bool ContactDetailBody::isSelf() const { return container_ && signedInChatUserID(*container_) == userID_; }

void ContactDetailBody::loadUserInfo() {
    if (container_) container_->read(userDetailProvider, userID_)->loadUserInfo(userID_);
}

// The shape is what a rebuild depends on. The mute flag is cleared because a change to it only has
// to move a switch: two states that differ in isMuted alone compare equal, and the body stays.
// shapeInputs adds the values a subclass builds from besides the user's state.
ContactDetailBody::Shape ContactDetailBody::currentShape() const {
    Shape shape;
    if (container_) shape.state = container_->read(userDetailProvider, userID_)->state();
    shape.state.isMuted = false;
    shape.inputs = shapeInputs();
    return shape;
}

void ContactDetailBody::refresh() {
    // The open remark field keeps its text and focus; the body catches up
    // once editing ends.
    if (editingRemark_) return;
    // With an equal shape the widgets stay in place, which spares the scroll position and avoids
    // flicker on each new message.
    if (body_ && builtShape_ == currentShape()) {
        showSwitches();
        return;
    }
    rebuild();
}

// Replaces the body whatever the shape, so the remark editor calls it directly when it opens or
// closes. The scroll position is read before the old body goes and is handed to holdScroll for the
// new one.
void ContactDetailBody::rebuild() {
    int scrolled = 0;
    if (auto* area = qobject_cast<QScrollArea*>(body_)) scrolled = area->verticalScrollBar()->value();
    if (remarkEdit_) {
        // Detached before the old body is hidden, so that focus lost in the teardown is not taken
        // for the user leaving the field.
        remarkEdit_->removeEventFilter(this);
        remarkEdit_ = nullptr;
    }
    if (body_) {
        body_->hide();
        // Deleted later, not at once, because a rebuild can be started by a signal from a widget
        // inside this body, such as a click on the remark row.
        body_->deleteLater();
        body_ = nullptr;
    }
    // These point into the old body. They stay null unless switchRow makes new ones, and
    // showSwitches skips a null switch.
    pinSwitch_ = nullptr;
    muteSwitch_ = nullptr;
    // Recorded as the body is built, since refresh compares later states with this one.
    builtShape_ = currentShape();
    const UserDetailState state = container_ ? container_->read(userDetailProvider, userID_)->state() : UserDetailState{};
    body_ = buildState(state);
    bodyLayout_->addWidget(body_);
    // buildState may return a body that does not scroll; then there is no position to hold.
    if (auto* area = qobject_cast<QScrollArea*>(body_)) holdScroll(area, scrolled);
}

// Brings the switches in line with pinned_ and the mute state without a rebuild.
void ContactDetailBody::showSwitches() {
    const auto show = [](ToggleSwitch* toggle, bool on) {
        if (!toggle || toggle->isChecked() == on) return;
        // Signals are held back so that a change coming from the state is not heard as one made by
        // the user.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    };
    show(pinSwitch_, pinned_);
    show(muteSwitch_, container_ && container_->read(userDetailProvider, userID_)->state().isMuted);
}

void ContactDetailBody::followListedPin() {
    if (!container_) return;
    const std::optional<Conversation> listed = container_->read(conversationProvider)->findById(conversationID());
    // A conversation missing from the list says nothing about the pin, so the last known flag is
    // kept.
    if (!listed || listed->isPinned == pinned_) return;
    // The list's flag is the newer word: a read still under way is dropped.
    pinReads_.invalidate();
    pinned_ = listed->isPinned;
    showSwitches();
}

// Adds nothing by default; a subclass can put its own parts below the shared rows.
void ContactDetailBody::addTrailingParts(QVBoxLayout*, QWidget*) {}

// Lays out the same rows in one of two looks, and rows decides which of them appear. The order
// differs: the cards put the add button straight after the profile, the column puts it after the
// switches and the delete button. Object names start with the look's prefix.
QWidget* ContactDetailBody::buildBody(const Contact& u, const Rows& rows) {
    const QString& p = look_.prefix;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(p + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the viewport instead of keeping its own size.
    scroll->setWidgetResizable(true);

    if (look_.cards) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* column = new QWidget(scroll);
        column->setObjectName(p + QStringLiteral("Column"));
        column->setStyleSheet(QStringLiteral("#%1{background:#F5F6F7;}").arg(column->objectName()));
        auto* col = new QVBoxLayout(column);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(12);

        QFrame* profile = card(column, p + QStringLiteral("ProfileCard"));
        auto* pl = new QVBoxLayout(profile);
        pl->setContentsMargins(16, 16, 16, 16);
        pl->addWidget(contactProfileHead(profile, u, rows.number, p, 17));
        col->addWidget(profile);

        if (rows.add) {
            QFrame* addCard = card(column, p + QStringLiteral("AddCard"));
            cardColumn(addCard, 8, 8)->addWidget(addButton(addCard));
            col->addWidget(addCard);
        }
        if (rows.friendRows) {
            QFrame* actions = card(this, p + QStringLiteral("ActionCard"));
            addFriendRows(cardColumn(actions, 8, 4), actions, u, rows);
            col->addWidget(actions);
        }
        // The card is made only when it will hold at least one switch, so no empty white box is
        // left.
        if (rows.mute || rows.pin) {
            QFrame* switches = card(column, p + QStringLiteral("SwitchCard"));
            addSwitchRows(cardColumn(switches, 8, 4), switches, rows);
            col->addWidget(switches);
        }
        if (rows.deleteFriend) {
            QFrame* deleteCard = card(column, p + QStringLiteral("DeleteCard"));
            cardColumn(deleteCard, 8, 4)->addWidget(deleteButton(deleteCard));
            col->addWidget(deleteCard);
        }
        addTrailingParts(col, column);
        col->addStretch();
        scroll->setWidget(column);
        return scroll;
    }

    auto* outer = new QWidget(scroll);
    outer->setObjectName(p + QStringLiteral("Outer"));
    outer->setStyleSheet(QStringLiteral("#%1{background:white;}").arg(outer->objectName()));
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(outer);
    column->setObjectName(p + QStringLiteral("Column"));
    // The cap is half the body's width but at least 360: a body 1000 wide gives 500, one 600 wide
    // gives 360. It is worked out as the body is built, so a later resize does not change it until
    // the next rebuild.
    column->setMaximumWidth(qMax(360, width() / 2));
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    col->addWidget(contactProfileHead(column, u, rows.number, p));
    col->addSpacing(16);

    if (rows.friendRows) {
        col->addWidget(divider(column));
        // The rows are created with this object as parent, and adding them to the layout moves
        // them under the column. They are therefore deleted with the old body.
        addFriendRows(col, this, u, rows);
    }
    addSwitchRows(col, this, rows);
    if (rows.deleteFriend) {
        col->addWidget(divider(column));
        col->addWidget(deleteButton(column));
        col->addWidget(divider(column));
    }
    if (rows.add) col->addWidget(addButton(column), 0, Qt::AlignHCenter);
    addTrailingParts(col, column);
    col->addStretch();
    scroll->setWidget(outer);
    return scroll;
}

// Fills a column with the rows for a friend. Common groups and chat history are part of each
// friend block, while the remark and clearing the history have flags of their own. The clicks go
// to methods of this object, not to the row, so a subclass decides where they lead.
void ContactDetailBody::addFriendRows(QVBoxLayout* column, QWidget* parent, const Contact& u, const Rows& rows) {
    const QString& p = look_.prefix;
    if (rows.remark) column->addWidget(remarkRow(u));
    QPushButton* groups = arrowRow(parent, p + QStringLiteral("CommonGroups"), QStringLiteral("共同群聊"));
    connect(groups, &QPushButton::clicked, this, [this] { openCommonGroups(); });
    column->addWidget(groups);
    QPushButton* history = arrowRow(parent, p + QStringLiteral("ChatHistory"), QStringLiteral("查看聊天记录"));
    connect(history, &QPushButton::clicked, this, [this] { openChatHistory(); });
    column->addWidget(history);
    if (rows.clearHistory) {
        QPushButton* clear = arrowRow(parent, p + QStringLiteral("ClearHistory"), QStringLiteral("清除聊天记录"));
        connect(clear, &QPushButton::clicked, this, [this] { clearChatHistory(); });
        column->addWidget(clear);
    }
}

void ContactDetailBody::addSwitchRows(QVBoxLayout* column, QWidget* parent, const Rows& rows) {
    const QString& p = look_.prefix;
    // The mute flag comes from the user's state, while the pin flag is the member pinned_, kept up
    // to date by readPinned and followListedPin.
    const bool muted = rows.mute && container_ && container_->read(userDetailProvider, userID_)->state().isMuted;
    // Kept in a lambda so that the look can place the pin row before or after the mute row without
    // two copies of it.
    const auto addPin = [&] {
        if (rows.pin) column->addWidget(switchRow(parent, p + QStringLiteral("Pin"), QStringLiteral("置顶聊天"), pinned_, true));
    };
    if (look_.pinBeforeMute) addPin();
    if (rows.mute) column->addWidget(switchRow(parent, p + QStringLiteral("Mute"), QStringLiteral("消息免打扰"), muted, false));
    if (!look_.pinBeforeMute) addPin();
}

// Makes a clickable row ending in an arrow. Only the card look uses trailingText and
// trailingAction; the column look returns before reaching them, which is why remarkRow builds its
// own row there.
QPushButton* ContactDetailBody::arrowRow(QWidget* parent, const QString& name, const QString& title,
                                         const QString& trailingText, QWidget* trailingAction) {
    if (!look_.cards) {
        // The title is the button's own text; only the arrow is laid over it.
        auto* row = new QPushButton(title + QStringLiteral("\t"), parent);
        row->setObjectName(name);
        row->setFixedHeight(look_.rowHeight);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(kColumnRowStyle);
        auto* arrow = new QLabel(QStringLiteral("›"), row);
        arrow->setStyleSheet(QStringLiteral("font-size:18px;color:#BBBBBB;background:transparent;"));
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 8, 0);
        l->addStretch();
        l->addWidget(arrow);
        return row;
    }
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setFixedHeight(look_.rowHeight);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(kCardRowStyle);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(8, 0, 4, 0);
    l->setSpacing(6);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, kTitleStyle));
    l->addStretch();
    if (!trailingText.isEmpty()) {
        QLabel* trailing = DialogParts::plainLabel(row, name + QStringLiteral("Trailing"), QString(),
                                                   QStringLiteral("font-size:13px;color:#999;background:transparent;"));
        // The text is cut to the look's trailing width here, and the tool-tip keeps the whole of
        // it.
        trailing->setText(trailing->fontMetrics().elidedText(trailingText, Qt::ElideRight, look_.trailingWidth));
        trailing->setToolTip(trailingText);
        trailing->setMaximumWidth(look_.trailingWidth);
        l->addWidget(trailing);
    }
    if (trailingAction) l->addWidget(trailingAction);
    l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("›"),
                                         QStringLiteral("font-size:18px;color:#BBBBBB;background:transparent;")));
    return row;
}

// Builds the pin or the mute row, as pin says, and stores the switch in pinSwitch_ or muteSwitch_
// so that showSwitches can move it later. In both looks a click asks for the change through
// togglePin or toggleMute.
QWidget* ContactDetailBody::switchRow(QWidget* parent, const QString& name, const QString& title, bool on, bool pin) {
    auto* row = new QWidget(parent);
    row->setFixedHeight(look_.rowHeight);
    auto* l = new QHBoxLayout(row);
    const auto toggle = [this, pin] {
        if (pin)
            togglePin();
        else
            toggleMute();
    };
    if (look_.cards) {
        // The switch moves at once; the state read back sets it right.
        l->setContentsMargins(8, 0, 4, 0);
        l->addWidget(DialogParts::plainLabel(row, QString(), title, kTitleStyle));
        l->addStretch();
        auto* sw = new ToggleSwitch(row);
        sw->setObjectName(name);
        sw->setChecked(on);
        connect(sw, &ToggleSwitch::clicked, this, [toggle](bool) { toggle(); });
        l->addWidget(sw);
        (pin ? pinSwitch_ : muteSwitch_) = sw;
        return row;
    }
    // The switch shows the state only: it moves when the state does.
    l->setContentsMargins(4, 0, 8, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, QStringLiteral("font-size:14px;color:#1A1A1A;")));
    l->addStretch();
    ToggleSwitch* sw = DialogParts::stateSwitch(row, name, on, toggle);
    l->addWidget(sw);
    (pin ? pinSwitch_ : muteSwitch_) = sw;
    return row;
}

// Gives the remark row in one of four forms: cards or column, each either showing the remark or
// holding the edit field. editingRemark_ picks the form, so switching between them takes a
// rebuild.
QWidget* ContactDetailBody::remarkRow(const Contact& u) {
    const QString& p = look_.prefix;
    // Called only inside this method, while the references to u and p still hold.
    const auto openField = [this, &u, &p](QWidget* row) {
        remarkEdit_ = new QLineEdit(row);
        remarkEdit_->setObjectName(p + QStringLiteral("RemarkEdit"));
        remarkEdit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        remarkEdit_->setPlaceholderText(QStringLiteral("请输入备注名"));
        remarkEdit_->setText(u.fullRemark());
        // A remark counts code points: an emoji is one character and never split.
        limitCodePoints(remarkEdit_, FriendRemarkUtil::kMaxFullRemarkCodePoints);
        // Read back from the field, not from the contact, so that saveRemark compares with what
        // the field really held when it opened.
        remarkPrefill_ = remarkEdit_->text();
        // The filter is how eventFilter learns that the field lost focus.
        remarkEdit_->installEventFilter(this);
        // In the column look the done key also takes focus off the field; in the card look it only
        // saves.
        connect(remarkEdit_, &QLineEdit::returnPressed, this, [this] { saveRemark(!look_.cards); });
    };

    if (look_.cards) {
        if (editingRemark_) {
            auto* row = new QWidget(this);
            row->setObjectName(p + QStringLiteral("RemarkRow"));
            row->setFixedHeight(look_.rowHeight);
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(8, 0, 4, 0);
            l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("备注名"), kTitleStyle));
            openField(row);
            remarkEdit_->setFrame(false);
            remarkEdit_->setStyleSheet(QStringLiteral("QLineEdit{font-size:13px;color:#333;background:transparent;}"));
            l->addWidget(remarkEdit_, 1);
            return row;
        }
        // A remark of nothing but spaces counts as empty, and the row shows the placeholder name
        // instead.
        const QString remark = u.remark.trimmed();
        QPushButton* more = nullptr;
        if (u.shouldShowFullRemark()) {
            // Made without a parent: arrowRow adds it to the row's layout, which takes it over.
            more = new QPushButton(QStringLiteral("查看"));
            more->setObjectName(p + QStringLiteral("FullRemark"));
            more->setCursor(Qt::PointingHandCursor);
            more->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:12px;padding:0 2px;}"));
            // The small button takes its own clicks, so opening the full remark does not start
            // editing as a click on the rest of the row does.
            connect(more, &QPushButton::clicked, this, [this] { showFullRemark(); });
        }
        QPushButton* row = arrowRow(this, p + QStringLiteral("RemarkRow"), QStringLiteral("备注名"),
                                    remark.isEmpty() ? QStringLiteral("备注名称") : remark, more);
        connect(row, &QPushButton::clicked, this, [this] { startEditingRemark(); });
        return row;
    }

    auto* row = new QPushButton(this);
    row->setObjectName(p + QStringLiteral("RemarkRow"));
    row->setFixedHeight(look_.rowHeight);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(kColumnRowStyle);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 8, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("备注名"), kTitleStyle));
    // The title is already in place; in editing mode the field takes the right-hand side and the
    // row returns before the click that starts editing is connected.
    if (editingRemark_) {
        l->addStretch();
        openField(row);
        remarkEdit_->setMaximumWidth(140);
        l->addWidget(remarkEdit_);
        return row;
    }
    // The remark takes the room beside the title and ends with "…" where it
    // is longer (the whole of it in its tool-tip and behind "查看").
    const QString remark = u.remark.trimmed();
    auto* shown = new ElidedLabel(remark.isEmpty() ? QStringLiteral("备注名称") : remark, row);
    shown->setObjectName(p + QStringLiteral("Remark"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setStyleSheet(QStringLiteral("font-size:14px;background:transparent;color:") +
                         (remark.isEmpty() ? "#BBBBBB;" : "#666;"));
    l->addWidget(shown, 1);
    if (u.shouldShowFullRemark()) {
        auto* more = new QPushButton(QStringLiteral("查看"), row);
        more->setObjectName(p + QStringLiteral("FullRemark"));
        more->setCursor(Qt::PointingHandCursor);
        more->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:12px;padding:0 4px;}"));
        connect(more, &QPushButton::clicked, this, [this] { showFullRemark(); });
        l->addWidget(more);
    }
    connect(row, &QPushButton::clicked, this, [this] { startEditingRemark(); });
    return row;
}

QPushButton* ContactDetailBody::deleteButton(QWidget* parent) {
    auto* del = new QPushButton(QStringLiteral("删除好友"), parent);
    del->setObjectName(look_.prefix + QStringLiteral("Delete"));
    del->setFixedHeight(look_.rowHeight);
    del->setCursor(Qt::PointingHandCursor);
    // The later rule wins where both set the same property, so the centred text and the red colour
    // override the row style they are added to.
    del->setStyleSheet(look_.cards
                           ? kCardRowStyle + QStringLiteral("QPushButton{text-align:center;font-size:14px;color:#FF4D4F;}")
                           : kColumnRowStyle + QStringLiteral("QPushButton{color:#FF4D4F;}"));
    connect(del, &QPushButton::clicked, this, [this] { confirmDeleteFriend(); });
    return del;
}

// The click only opens the request dialog. The button goes away when a later state or shape no
// longer asks for it.
QPushButton* ContactDetailBody::addButton(QWidget* parent) {
    auto* add = new QPushButton(QStringLiteral("＋ 添加到通讯录"), parent);
    add->setObjectName(look_.prefix + QStringLiteral("Add"));
    add->setFixedHeight(40);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(look_.cards ? QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;"
                                                    "color:white;font-size:14px;}")
                                   : QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:14px;}"));
    connect(add, &QPushButton::clicked, this, [this] { addFriend(); });
    return add;
}

bool ContactDetailBody::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field saves, as the done key does.
    if (watched == remarkEdit_ && event->type() == QEvent::FocusOut && editingRemark_ && !savingRemark_ && user())
        QTimer::singleShot(0, this, [this] {
            // Runs on the next turn of the event loop and tests everything again, because by then
            // the edit may have ended, a save may have begun, the body may have been rebuilt, or
            // the focus may have come back to the field.
            if (editingRemark_ && !savingRemark_ && remarkEdit_ && !remarkEdit_->hasFocus()) saveRemark(false);
        });
    // The event is passed on in each case, so the field still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void ContactDetailBody::startEditingRemark() {
    // Without a loaded user there is no remark to fill the field with.
    if (!user()) return;
    // Set before the rebuild, because remarkRow reads it to decide whether to make the field.
    // rebuild is called directly, as refresh does nothing while this flag is set.
    editingRemark_ = true;
    rebuild();
    const auto focusField = [this] {
        // The field may have been removed again before the delayed call runs.
        if (!remarkEdit_) return;
        remarkEdit_->setFocus();
        // Puts the cursor after the last character without selecting the text.
        remarkEdit_->end(false);
    };
    // The column's field takes the keys once the rebuilt page is laid out.
    if (look_.cards)
        focusField();
    else
        QTimer::singleShot(0, this, focusField);
}

// Stores the typed remark and closes the field. The done key and the loss of focus both lead here,
// and savingRemark_ lets only one save run at a time.
QCoro::Task<> ContactDetailBody::saveRemark(bool shouldUnfocus) {
    if (savingRemark_ || !remarkEdit_ || !container_) co_return;
    const std::optional<Contact> u = user();
    if (!u) co_return;
    // Spaces around the text are dropped on both sides of the comparison: a field opened with
    // "Ann" and left as " Ann " counts as unchanged and nothing is sent.
    const QString remark = remarkEdit_->text().trimmed();
    // Only a text the user changed is stored.
    if (remark == remarkPrefill_.trimmed()) {
        // Cleared before the focus is taken away, so that eventFilter does not see that loss of
        // focus as a request to save.
        editingRemark_ = false;
        if (shouldUnfocus && remarkEdit_->hasFocus()) remarkEdit_->clearFocus();
        rebuild();
        co_return;
    }
    // Set before the focus is dropped, for otherwise the FocusOut would ask for a second save of
    // the same text.
    savingRemark_ = true;
    if (shouldUnfocus && remarkEdit_->hasFocus()) remarkEdit_->clearFocus();
    // The body can be destroyed while the update is under way; then nothing after the wait may
    // touch it.
    const CallGuard guard(this);
    const bool ok = co_await container_->read(userDetailProvider, userID_)->updateRemark(userID_, remark);
    if (!guard.ok()) co_return;
    // Reset whatever the result, so that a field left open after a failure can be saved again.
    savingRemark_ = false;
    // After a failure the look decides: with keepRemarkOnFailure the field stays open with the
    // typed text, without it the field closes and the row shows the remark in the state.
    if (ok || !look_.keepRemarkOnFailure) {
        editingRemark_ = false;
        rebuild();
    }
    ToastUtils::showCenterToast(this, ok ? QStringLiteral("备注修改成功") : QStringLiteral("修改失败"));
}

void ContactDetailBody::showFullRemark() {
    // The contact is read at the click, so the notice shows the remark as it is then.
    if (const std::optional<Contact> c = user())
        NoticeDialog::show(this, QStringLiteral("完整备注"), c->fullRemark(), QStringLiteral("确定"), true);
}

QCoro::Task<> ContactDetailBody::readPinned() {
    // Each read takes a new ticket from pinReads_, so when several overlap only the latest may set
    // the flag. followListedPin invalidates the ticket in the same way.
    const CallGuard guard(this, pinReads_.next());
    const std::optional<Conversation> c = co_await ConversationManager::getConversation(conversationID());
    if (!guard.ok()) co_return;
    // A conversation that does not exist counts as not pinned.
    pinned_ = c && c->isPinned;
    showSwitches();
}

// Flips the stored flag, not the one on the switch, because the card switch has already moved when
// this runs. If the conversation is stored as pinned, false is sent; if it is unpinned or missing,
// true is sent.
QCoro::Task<> ContactDetailBody::togglePin() {
    const CallGuard guard(this);
    // The id is kept in a local, so both calls concern the same conversation.
    const QString id = conversationID();
    const std::optional<Conversation> c = co_await ConversationManager::getConversation(id);
    if (!guard.ok()) co_return;
    const bool ok = co_await ConversationManager::pinConversation(id, !(c && c->isPinned));
    if (!guard.ok()) co_return;
    // The look decides whether a failure is reported; the flag is read back below in either case.
    if (!ok && look_.reportPinFailure) ToastUtils::showCenterToast(this, QStringLiteral("暂无聊天记录，无法置顶"));
    // The switch shows the flag read back either way.
    co_await readPinned();
}

// Asks the user's state to flip the mute flag. As the shape leaves that flag out, the refresh that
// follows moves the switch and does not rebuild the body for it.
QCoro::Task<> ContactDetailBody::toggleMute() {
    if (!container_) co_return;
    if (!look_.cards) {
        // The switch follows the state when it changes.
        container_->read(userDetailProvider, userID_)->toggleMute(userID_);
        co_return;
    }
    const CallGuard guard(this);
    co_await container_->read(userDetailProvider, userID_)->toggleMute(userID_);
    // A refused change leaves the state alone; the switch goes back to it.
    if (guard.ok()) refresh();
}

// Opens the request form for the loaded user. The task's result is not used: friendAdded is
// reached through the callback, which the dialog runs only after a request was sent.
void ContactDetailBody::addFriend() {
    const std::optional<Contact> u = user();
    if (!u) return;
    // The dialog belongs to the window and can outlast this body, so the callback holds a weak
    // pointer and tests it first.
    QPointer<ContactDetailBody> self = this;
    AddFriendDialog::show(this, *u, [self] {
        if (self) self->friendAdded();
    });
}

// Leaves the question and the deletion to the dialog, and passes on whether the conversation was
// deleted too, so that a subclass can decide where to go next.
void ContactDetailBody::confirmDeleteFriend() {
    const std::optional<Contact> u = user();
    if (!u) return;
    QPointer<ContactDetailBody> self = this;
    DeleteFriendDialog::show(this, *u, [self](bool conversationDeleted) {
        if (self) self->friendDeleted(conversationDeleted);
    });
}

}  // namespace velora
