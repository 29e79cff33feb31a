/*
 * Lets the user pick whom to mention in a group and hands the choice to a waiting coroutine.
 * show() opens the dialog and waits for its finished signal; a click on a row goes through
 * choose(), which stores the result and then finishes the dialog, while the close button finishes
 * it with nothing stored. The result lives in a shared object, so show() can read it even when the
 * dialog is gone. Each edit of the search text rebuilds the rows from members_, which stays
 * unfiltered.
 */
#include "features/chat/presentation/pages/desktop/at_member_dialog.h"

#include "platform/async/signal_awaiter.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace velora {

namespace {
// A row that answers a press.
class PickRow : public QFrame {
public:
    PickRow(std::function<void()> onPick, QWidget* parent) : QFrame(parent), onPick_(std::move(onPick)) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("atMemberRow"));
        setStyleSheet(QStringLiteral("#atMemberRow{background:white;}#atMemberRow:hover{background:#F5F5F5;}"));
        // Repaints the row when the pointer enters or leaves, which the :hover colour needs.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // A release outside the row, after dragging away, picks nothing. The call stays last because a
    // pick goes on to finish the dialog that owns this row.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPick_) onPick_();
    }

private:
    std::function<void()> onPick_;
};
}  // namespace

AtMemberDialog::AtMemberDialog(QWidget* context, QList<GroupMember> members, bool canAtAll)
    : WindowCard(context, Options{.radius = 16, .cardName = QStringLiteral("atMemberSheet"),
                                  .bottomSheetFraction = 0.6}),
      members_(std::move(members)),
      canAtAll_(canAtAll) {
    setObjectName(QStringLiteral("atMemberDialog"));
    auto* column = new QVBoxLayout(card());
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 4, 12, 4);
    auto* title = new QLabel(QStringLiteral("选择@成员"), card());
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    head->addWidget(title, 1);
    auto* close = new QToolButton(card());
    close->setObjectName(QStringLiteral("atMemberClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    // chosen_ stays empty on this path, so show() completes with no value.
    connect(close, &QToolButton::clicked, this, [this]() { finish(false); });
    head->addWidget(close);
    column->addLayout(head);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 6, 16, 10);
    search_ = new QLineEdit(card());
    search_->setObjectName(QStringLiteral("atMemberSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索成员"));
    search_->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    search_->setStyleSheet(QStringLiteral("QLineEdit{background:#F5F5F5;border:none;border-radius:8px;padding:8px;}"));
    clear_ = new QToolButton(search_);
    clear_->setObjectName(QStringLiteral("atMemberSearchClear"));
    clear_->setText(QStringLiteral("✕"));
    clear_->setAutoRaise(true);
    clear_->hide();
    // Clearing emits textChanged, which hides this button and brings back the full list.
    connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        // The button is in no layout, so it is placed by hand at each edit: in a field 300 by 36
        // with a 20 by 20 button, x is 300 - 20 - 6 = 274 and y is (36 - 20) / 2 = 8.
        clear_->move(search_->width() - clear_->sizeHint().width() - 6,
                     (search_->height() - clear_->sizeHint().height()) / 2);
        refreshRows();
    });
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    auto* scroll = new QScrollArea(card());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("atMemberList"));
    list_->setStyleSheet(QStringLiteral("#atMemberList{background:white;}"));
    rowsLayout_ = new QVBoxLayout(list_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    empty_ = new QLabel(QStringLiteral("🔍̸\n没有找到匹配的成员"), card());
    empty_->setObjectName(QStringLiteral("atMemberEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    column->addWidget(empty_, 1);
    // Comes last, since it needs the search field, the list with its scroll area and the notice to
    // exist.
    refreshRows();
}

QCoro::Task<std::optional<AtMemberResult>> AtMemberDialog::show(bool canAtAll, QWidget* context,
                                                                QList<GroupMember> members) {
    auto* dialog = new AtMemberDialog(context, std::move(members), canAtAll);
    // A second owner of the result, taken while the dialog surely exists; after the wait only this
    // pointer is used, not the dialog.
    const std::shared_ptr<std::optional<AtMemberResult>> chosen = dialog->chosen_;
    auto closing = awaitSignal(dialog, &WindowCard::finished);
    dialog->present();
    dialog->search_->setFocus();
    co_await closing;
    co_return *chosen;
}

// Both sides are lower-cased, so "AN" finds "Jane". The group card is matched on its own, so it
// finds a member even where displayName() gives something else.
QList<GroupMember> AtMemberDialog::filter(const QList<GroupMember>& members, const QString& query) {
    const QString q = query.toLower();
    if (q.isEmpty()) return members;
    QList<GroupMember> found;
    for (const GroupMember& m : members) {
        if (m.displayName().toLower().contains(q) || (!m.nameCard.isEmpty() && m.nameCard.toLower().contains(q)) ||
            m.userID.toLower().contains(q))
            found.append(m);
    }
    return found;
}

// The trailing stretch has no widget and is passed over. Rows taken out by refreshRows but not yet
// deleted do not appear, as the layout is read and not the children of list_.
QList<QWidget*> AtMemberDialog::rows() const {
    QList<QWidget*> result;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* w = rowsLayout_->itemAt(i)->widget()) result.append(w);
    return result;
}

void AtMemberDialog::choose(const AtMemberResult& result) {
    *chosen_ = result;
    // Finishing lets show() read the result, so it must already be stored.
    finish(true);
}

QWidget* AtMemberDialog::buildRow(const QString& title, const QString& subtitle, QWidget* avatar,
                                  const AtMemberResult& result) {
    auto* row = new PickRow([this, result]() { choose(result); }, list_);
    row->setFixedHeight(60);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);
    avatar->setParent(row);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(title, row);
    name->setObjectName(QStringLiteral("atMemberTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    texts->addStretch(1);
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, row);
        sub->setObjectName(QStringLiteral("atMemberSubtitle"));
        sub->setTextFormat(Qt::PlainText);
        sub->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
        texts->addWidget(sub);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);
    return row;
}

void AtMemberDialog::refreshRows() {
    // Taking an item out leaves its widget alive, so both are disposed of; the stretch has only
    // the item.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<GroupMember> shown = filter(members_, search_->text());
    empty_->setVisible(shown.isEmpty());
    // The scroll area put list_ inside its viewport, so the second parent is the scroll area
    // itself. It and the notice take turns being visible.
    list_->parentWidget()->parentWidget()->setVisible(!shown.isEmpty());
    if (shown.isEmpty()) return;
    // The row for everybody is not matched against the query: it shows whenever at least one
    // member does, and goes away with the last.
    if (canAtAll_) {
        auto* icon = new QLabel(QStringLiteral("👥"));
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("background:#6750A4;color:white;border-radius:20px;font-size:18px;"));
        rowsLayout_->addWidget(buildRow(QStringLiteral("所有人"), QStringLiteral("@群组所有成员"), icon,
                                        AtMemberResult::all()));
    }
    for (const GroupMember& m : shown) {
        UserAvatar::Params params;
        params.faceUrl = m.faceUrl;
        params.name = m.displayName();
        params.size = 40;
        const QString subtitle = m.role == GroupRoleType::owner   ? QStringLiteral("群主")
                                 : m.role == GroupRoleType::admin ? QStringLiteral("管理员")
                                                                  : QString();
        rowsLayout_->addWidget(buildRow(m.displayName(), subtitle, new UserAvatar(params), AtMemberResult::of(m)));
    }
    // Keeps a few rows together at the top.
    rowsLayout_->addStretch(1);
}

}  // namespace velora
