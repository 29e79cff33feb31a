/*
 * Shows a card from which one member of a group is picked. The constructor builds a stack of two
 * bodies, a spinner and a scrolling list, and refresh chooses between them and rebuilds the rows
 * from the session whenever it reports a member change. A left click on a row runs the row's
 * callback, which closes the card and then passes the member's id and name to the caller. The
 * session is held weakly, so the card does not keep it alive.
 */
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"

#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/chat/presentation/chat_history/pages/chat_history_session.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora {

namespace {

// One member: avatar and name; a click chooses it.
class MemberRow : public QWidget {
public:
    MemberRow(const GroupMember& member, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("chatHistoryMemberRow"));
        // A plain QWidget subclass does not paint a style sheet background without this attribute,
        // and the hover colour would not show.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#chatHistoryMemberRow:hover{background:#F5F6F8;}"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(20, 8, 20, 8);
        line->setSpacing(12);
        UserAvatar::Params face;
        face.faceUrl = member.faceUrl;
        face.name = member.displayName();
        face.size = 36;
        face.radius = 8;
        line->addWidget(new UserAvatar(std::move(face), this));
        line->addWidget(DialogParts::plainLabel(this, QStringLiteral("chatHistoryMemberName"), member.displayName(),
                                                QStringLiteral("font-size:15px;color:#1A1A1A;")),
                        1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must fall inside the row, so pressing and then dragging away cancels the
        // choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// Returns null when the context or session is missing or the conversation is not a group, so
// callers must be ready for no picker.
ChatHistoryMemberPicker* ChatHistoryMemberPicker::show(QWidget* context, ChatHistorySession* session,
                                                       Chosen onChosen) {
    if (!context || !session || !session->isGroupConversation()) return nullptr;
    auto* picker = new ChatHistoryMemberPicker(context, session, std::move(onChosen));
    picker->present();
    return picker;
}

ChatHistoryMemberPicker::ChatHistoryMemberPicker(QWidget* context, ChatHistorySession* session, Chosen onChosen)
    : WindowCard(context, Options{.cardWidth = kWidth,
                                  .radius = 12,
                                  .maxHeightFraction = kMaxHeight,
                                  .cardName = QStringLiteral("chatHistoryMemberCard")}),
      session_(session),
      onChosen_(std::move(onChosen)) {
    setObjectName(QStringLiteral("chatHistoryMemberPicker"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 16, 0, 12);
    col->setSpacing(0);
    auto* close = DialogParts::closeButton(card());
    // Closing by the button finishes with false and never reaches onChosen_.
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    auto* titleRow = DialogParts::titleRow(card(), QStringLiteral("选择群成员"), close);
    titleRow->setContentsMargins(20, 0, 16, 12);
    col->addLayout(titleRow);

    // The order of adding fixes the indexes that refresh and showsSpinner rely on: 0 is the
    // spinner, 1 the list.
    bodies_ = new QStackedWidget(card());
    auto* loading = new QWidget(bodies_);
    loading->setFixedHeight(160);
    auto* loadingCol = new QVBoxLayout(loading);
    loadingCol->addWidget(new Spinner(QColor(0x3D, 0x8F, 0xED), 28, loading), 0, Qt::AlignCenter);
    bodies_->addWidget(loading);

    auto* scroll = new QScrollArea(bodies_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("chatHistoryMemberList"));
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The stretch stays the last item: it pushes a short list to the top, and refresh inserts rows
    // just before it.
    rowsLayout_->addStretch(1);
    scroll->setWidget(list);
    bodies_->addWidget(scroll);
    col->addWidget(bodies_, 1);

    connect(session, &ChatHistorySession::membersChanged, this, [this] { refresh(); });
    // Members may be loaded already, in which case no signal need follow, so the first fill is
    // done by hand.
    refresh();
}

bool ChatHistoryMemberPicker::showsSpinner() const { return bodies_->currentIndex() == 0; }

// Shows the spinner while members load and leaves the old rows in place behind it; otherwise drops
// them and builds a new set. Does nothing once the session is gone.
void ChatHistoryMemberPicker::refresh() {
    if (!session_) return;
    if (session_->membersLoading()) {
        bodies_->setCurrentIndex(0);
        return;
    }
    bodies_->setCurrentIndex(1);
    // Deletion is deferred because a refresh may run while one of these rows is still handling an
    // event. Until then the old rows remain in the layout, ahead of the new ones.
    for (QWidget* row : std::as_const(rows_)) row->deleteLater();
    rows_.clear();
    // A list that is absent is treated as an empty one and shows no rows.
    const QList<GroupMember> members = session_->members().value_or(QList<GroupMember>());
    for (const GroupMember& member : members) {
        auto* row = new MemberRow(
            member,
            [this, id = member.userID, name = member.displayName()] {
                // Copied first, so that the call after finish does not depend on the picker's own
                // member.
                const Chosen chosen = onChosen_;
                finish(true);
                if (chosen) chosen(id, name);
            },
            rowsLayout_->parentWidget());
        if (!rows_.isEmpty()) {
            auto* divider = new QFrame(row);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:#F0F0F0;"));
            // 68 is the left margin 20 plus the avatar 36 plus the spacing 12, so the line starts
            // under the name. The width of 2000 is clipped by the row. It sits on the row's top
            // edge, which is why the first row gets none.
            divider->setGeometry(68, 0, 2000, 1);
        }
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        rows_.append(row);
    }
    // The new rows change the height the content needs, so the card is placed again after they are
    // in.
    placeCard();
}

}  // namespace velora
