/*
 * Builds the widgets that the group detail pages have in common and runs the dialogs and
 * coroutines behind their actions. The builder functions return widgets parented to the caller's
 * widget and leave placement and effect to the page. The dialogs are window cards whose static
 * ask() presents the card, waits for its finished signal and turns the answer into an optional
 * value. The flows chain such questions with service calls and report the outcome as a toast. A
 * view can vanish during a co_await, so each flow makes a CallGuard before its first wait and
 * tests it before it touches the view again.
 */
#include "features/contacts/presentation/group_pages/group_detail_parts.h"

#include "im/im_managers/group_manager.h"
#include "im/im_managers/message_manager.h"
#include "shared/services/chat_holders.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace velora {

namespace {

// Shared by arrowRow and the candidate rows of GroupTransferDialog, which are buttons that carry
// child widgets in a layout and have no text of their own.
const QString kRowStyle = QStringLiteral(
    "QPushButton{border:none;background:transparent;text-align:left;padding:0 4px;font-size:14px;color:#1A1A1A;}"
    "QPushButton:hover{background:#F5F6F7;border-radius:6px;}");
const QString kTitleStyle = QStringLiteral("font-size:14px;color:#1A1A1A;background:transparent;");
// Side of an avatar, side of an icon button and width of a caption in the member strip; sharing
// one value keeps each picture and its caption in line.
constexpr int kCellSize = 46;

// Stacks the picture over its caption. The picture may be created with another parent: adding it
// to the column hands it over to the cell, which then owns it. The stretch at the end keeps both
// at the top when the strip is taller than they are.
QWidget* memberCell(QWidget* parent, const QString& name, QWidget* picture, const QString& caption) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    auto* col = new QVBoxLayout(cell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(picture, 0, Qt::AlignHCenter);
    // Cut to the cell in the font it is drawn with, at every font size.
    auto* text = new ElidedLabel(caption, cell);
    text->setStyleSheet(QStringLiteral("font-size:12px;color:#666;background:transparent;"));
    // The fixed width gives the label something to elide against; without it a long name could
    // widen its cell and push the others aside.
    text->setFixedWidth(kCellSize);
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch();
    return cell;
}

// The button gets its name with "Button" appended because the surrounding cell takes the plain
// one: the cell is "memberAdd", the button inside it "memberAddButton", and a lookup by name can
// tell them apart.
QPushButton* iconCell(QWidget* parent, const QString& name, const QString& glyph, std::function<void()> onClick) {
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setFixedSize(kCellSize, kCellSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:1px dashed #D0D0D0;border-radius:12px;background:white;font-size:19px;color:#999;}"
                                         "QPushButton:hover{background:#F5F6F7;}"));
    // The lambda owns the callback for as long as the connection lives, which ends with the
    // button. The test is needed because calling an empty std::function throws.
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] {
        if (onClick) onClick();
    });
    return button;
}

// A missing error and an empty one are treated alike, so a failure toast falls back to its fixed
// text instead of showing a blank message. The optional is tested first because it must hold a
// value before isEmpty() can be asked.
QString errorOr(const std::optional<QString>& error, const QString& fallback) {
    return error && !error->isEmpty() ? *error : fallback;
}

}  // namespace

// ---- GroupDetailParts

namespace GroupDetailParts {

// The first style rule makes the panel and its descendants transparent, and the more specific
// #name rule then paints the panel alone white. The name therefore serves as a style selector too
// and must be valid as one, without spaces.
QWidget* card(QWidget* parent, const QString& name, QVBoxLayout** layout) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget{background:transparent;} #%1{background:white;border-radius:10px;}")
                             .arg(name));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(0);
    // The out pointer may be null; the column belongs to the panel either way and can still be
    // reached through panel->layout().
    if (layout) *layout = col;
    return panel;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#F0F0F0;"));
    return line;
}

// The mark is handed back without a look of its own: the caller has to call paintKeepMark() once
// after this and again after each change, as GroupQuitSheet does. The out pointer is written
// without a test, so it must not be null. The click is left for the caller to connect, since the
// row holds no ticked state.
QPushButton* keepHistoryBox(QWidget* parent, QLabel** mark) {
    auto* keep = new QPushButton(parent);
    keep->setObjectName(QStringLiteral("quitKeepHistory"));
    keep->setCursor(Qt::PointingHandCursor);
    keep->setFixedHeight(28);
    keep->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto* kl = new QHBoxLayout(keep);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->setSpacing(8);
    *mark = new QLabel(keep);
    (*mark)->setObjectName(QStringLiteral("quitKeepMark"));
    (*mark)->setFixedSize(18, 18);
    (*mark)->setAlignment(Qt::AlignCenter);
    kl->addWidget(*mark);
    kl->addWidget(DialogParts::plainLabel(keep, QString(), QStringLiteral("保留聊天记录"),
                                          QStringLiteral("font-size:14px;color:#333;background:transparent;")));
    kl->addStretch();
    return keep;
}

// Both branches set text and style in full, so calls can follow each other in any order with
// nothing left over from the last state. The radius of 9 is half of the 18 pixel mark made by
// keepHistoryBox, which turns the square into a circle; change the two together.
void paintKeepMark(QLabel* mark, bool ticked) {
    if (!ticked) {
        mark->setText(QString());
        mark->setStyleSheet(QStringLiteral("border:1.5px solid #C8C8C8;border-radius:9px;background:transparent;"));
        return;
    }
    mark->setText(QStringLiteral("✓"));
    mark->setStyleSheet(QStringLiteral("border:none;border-radius:9px;background:#0093FF;color:white;font-size:12px;"));
}

// The stretch after the title pushes the value and the arrow to the right edge. The row does
// nothing by itself; the caller connects clicked.
QPushButton* arrowRow(QWidget* parent, const QString& name, const QString& title, const QString& value) {
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setFixedHeight(48);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(kRowStyle);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 4, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, kTitleStyle));
    l->addStretch();
    // The value label exists only when there is a value, so a lookup of the row name plus "Value"
    // can come back empty and must be tested.
    if (!value.isEmpty()) {
        QLabel* v = DialogParts::plainLabel(row, name + QStringLiteral("Value"), value,
                                            QStringLiteral("font-size:13px;color:#999;background:transparent;"));
        l->addWidget(v);
    }
    l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("›"),
                                         QStringLiteral("font-size:18px;color:#BBBBBB;background:transparent;")));
    return row;
}

// The object name goes to the switch, not to the row, so searching for it finds the control that
// is clicked. The callback is moved on to the switch and nothing of it stays here.
QWidget* switchRow(QWidget* parent, const QString& name, const QString& title, bool on,
                   std::function<void()> onToggle) {
    auto* row = new QWidget(parent);
    row->setFixedHeight(48);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 4, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, kTitleStyle));
    l->addStretch();
    l->addWidget(DialogParts::stateSwitch(row, name, on, std::move(onToggle)));
    return row;
}

// The title is the button's own text, which Qt centres by default. That is why kRowStyle, which
// aligns text to the left, is not used here.
QPushButton* actionRow(QWidget* parent, const QString& name, const QString& title) {
    auto* row = new QPushButton(title, parent);
    row->setObjectName(name);
    row->setFixedHeight(52);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;font-size:15px;color:#FF4D4F;}"
                                      "QPushButton:hover{background:#FFF5F5;border-radius:6px;}"));
    return row;
}

// Draws the cells in the order given and leaves their number and kinds to memberGridCells(). The
// counter n runs over all cells, not over members alone, so a number in a name is a position in
// the strip. A manager with two members in the preview gets memberCell0, memberCell1, memberAdd,
// memberRemove and memberEmpty4.
QWidget* memberGrid(QWidget* parent, const QList<MemberGridCell>& cells, std::function<void()> onAdd,
                    std::function<void()> onRemove) {
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("memberGrid"));
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    int n = 0;
    for (const MemberGridCell& c : cells) {
        QWidget* cell = nullptr;
        switch (c.kind) {
        case MemberGridCell::Kind::member: {
            UserAvatar::Params avatar;
            // A cell of this kind must hold a member, as the optional is read without a test;
            // memberGridCells() fills it for exactly this kind.
            avatar.faceUrl = c.member->faceUrl;
            avatar.name = c.member->displayName();
            avatar.size = kCellSize;
            avatar.radius = 12;
            cell = memberCell(grid, QStringLiteral("memberCell%1").arg(n), new UserAvatar(avatar, grid),
                              c.member->displayName());
            break;
        }
        case MemberGridCell::Kind::add:
            // The callbacks are copied, not moved, because this runs inside a loop and a later
            // cell of the same kind would find a moved one emptied.
            cell = memberCell(grid, QStringLiteral("memberAdd"),
                              iconCell(grid, QStringLiteral("memberAdd"),
                                       QStringLiteral("+"), onAdd),
                              QStringLiteral("添加"));
            break;
        case MemberGridCell::Kind::remove:
            cell = memberCell(grid, QStringLiteral("memberRemove"),
                              iconCell(grid, QStringLiteral("memberRemove"),
                                       QStringLiteral("−"), onRemove),
                              QStringLiteral("移出"));
            break;
        case MemberGridCell::Kind::empty:
            // An empty place is still a widget, so it takes its share of the width. Without it a
            // single member would spread over the whole strip.
            cell = new QWidget(grid);
            cell->setObjectName(QStringLiteral("memberEmpty%1").arg(n));
            break;
        }
        // Equal stretch gives each cell the same share, a fifth of the width for five cells.
        row->addWidget(cell, 1);
        ++n;
    }
    return grid;
}

// The limit goes through limitCodePoints because QLineEdit's own maximum length counts UTF-16
// units, where one emoji usually takes two or more.
QLineEdit* groupNameEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("groupNameEdit"));
    limitCodePoints(edit, 20);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:14px;color:#1A1A1A;}"));
    return edit;
}

// Climbs from router to router and remembers the last one found. For a widget in a navigator
// nested in the main window, the first pass finds the nested router and the second the main one;
// the next finds none and the main one is returned. A null widget skips the loop and gives
// nullptr.
Router* mainRouter(const QWidget* widget) {
    Router* found = nullptr;
    for (const QWidget* w = widget; w;) {
        Router* r = Router::of(w);
        if (!r) break;
        found = r;
        const QWidget* view = r->view();
        // The search goes on from the parent of the router's view. Starting again inside the same
        // view could find the same router for ever.
        w = view ? view->parentWidget() : nullptr;
    }
    return found;
}

}  // namespace GroupDetailParts

// ---- GroupNameCardDialog

QCoro::Task<std::optional<QString>> GroupNameCardDialog::ask(QWidget* context, QString nameCard) {
    // Without a context there is nothing to show the card on; the caller sees the same answer as
    // for a cancelled dialog.
    if (!context) co_return std::nullopt;
    // Held weakly because the card can be destroyed with its window while the coroutine is
    // suspended, and the field is read after the wait.
    QPointer<GroupNameCardDialog> dialog = new GroupNameCardDialog(context, nameCard);
    dialog->present();
    dialog->field_->setFocus();
    const auto answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    // A wait that ends without an answer counts as a refusal. A confirmed answer is of no use
    // either once the dialog is gone, because the text lives in its field.
    if (!answer.value_or(false) || !dialog) co_return std::nullopt;
    co_return dialog->field_->text().trimmed();
}

// Each way to answer ends in finish(): cancel with false, the confirm button and Enter in the
// field with true. ask() waits for just that one signal, so a new button has to go through
// finish() as well.
GroupNameCardDialog::GroupNameCardDialog(QWidget* context, const QString& nameCard)
    : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("nameCardCard")}) {
    setObjectName(QStringLiteral("groupNameCardDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("nameCardTitle"), QStringLiteral("修改我的群昵称"),
                                           QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")),
                   0, Qt::AlignHCenter);
    col->addWidget(DialogParts::plainLabel(card(), QString(), QStringLiteral("群昵称"),
                                           QStringLiteral("font-size:13px;color:#666;")));
    // Starts with the present name card, so confirming without an edit hands the same text back,
    // apart from spaces at the ends.
    field_ = new QLineEdit(nameCard, card());
    field_->setObjectName(QStringLiteral("nameCardField"));
    field_->setPlaceholderText(QStringLiteral("请输入群昵称"));
    limitCodePoints(field_, 20);
    field_->setFixedHeight(36);
    field_->setStyleSheet(
        QStringLiteral("QLineEdit{border:1px solid #E5E5E5;border-radius:8px;padding:0 10px;font-size:14px;}"));
    col->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    confirm_ = new QPushButton(QStringLiteral("确定"), card());
    cancel_->setObjectName(QStringLiteral("nameCardCancel"));
    confirm_->setObjectName(QStringLiteral("nameCardConfirm"));
    for (QPushButton* b : {cancel_, confirm_}) {
        b->setFixedHeight(38);
        b->setCursor(Qt::PointingHandCursor);
    }
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:8px;color:#333;}"));
    confirm_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;}"));
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    col->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(true); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { finish(true); });
}

// ---- BusyCard

BusyCard* BusyCard::show(QWidget* context) {
    // Returns nullptr without a context, so the caller has to test the pointer before closing the
    // card, as editMyNameCard does.
    if (!context) return nullptr;
    auto* card = new BusyCard(context);
    card->present();
    return card;
}

// Neither a dismissal nor Escape is allowed to close this card. Whoever shows it must call close()
// on each path, failures included, or the window stays covered.
BusyCard::BusyCard(QWidget* context)
    : WindowCard(context, Options{.cardWidth = 80, .dismissible = false, .escapeCloses = false,
                                  .cardName = QStringLiteral("busyCard")}) {
    setObjectName(QStringLiteral("busyCard"));
    setBusy(true);
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(20, 20, 20, 20);
    col->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 32, card()), 0, Qt::AlignCenter);
}

// ---- GroupTransferDialog

QCoro::Task<std::optional<GroupMember>> GroupTransferDialog::ask(QWidget* context, QList<GroupMember> candidates) {
    if (!context) co_return std::nullopt;
    // The list is moved into the dialog, which keeps it for as long as its rows refer to it by
    // index.
    QPointer<GroupTransferDialog> dialog = new GroupTransferDialog(context, std::move(candidates));
    dialog->present();
    const auto answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    if (!answer.value_or(false) || !dialog) co_return std::nullopt;
    // A positive answer comes only from a row click, which stores the member first, so the
    // optional holds a value here. It is copied out and stays valid after the dialog has gone.
    co_return dialog->chosen_;
}

// Makes one button per candidate inside a scroll area, and no separate confirm button: the row
// click is the answer. An empty list would leave just the cancel button, which transferGroup
// avoids by checking the candidates first.
GroupTransferDialog::GroupTransferDialog(QWidget* context, QList<GroupMember> candidates)
    : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("transferCard")}),
      candidates_(std::move(candidates)) {
    setObjectName(QStringLiteral("groupTransferDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(20, 20, 20, 16);
    col->setSpacing(12);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("transferTitle"), QStringLiteral("选择新群主"),
                                           QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")),
                   0, Qt::AlignHCenter);
    auto* scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("transferList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the width of the scroll area, so that the rows fill it from edge to
    // edge.
    scroll->setWidgetResizable(true);
    // Five rows of 56 take 280 of the 300 pixels, so the top 20 of a sixth row remain visible and
    // hint that the list scrolls.
    scroll->setFixedHeight(300);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:white;}"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Row i stands for candidates_[i] in the name, in rows_ and in the click handler. This holds
    // because the list is not changed after construction; anything that sorts or filters it later
    // must rebuild the rows.
    for (int i = 0; i < candidates_.size(); ++i) {
        const GroupMember& m = candidates_.at(i);
        auto* row = new QPushButton(list);
        row->setObjectName(QStringLiteral("transferRow%1").arg(i));
        row->setFixedHeight(56);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(kRowStyle);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(4, 0, 4, 0);
        l->setSpacing(10);
        UserAvatar::Params avatar;
        avatar.faceUrl = m.faceUrl;
        avatar.name = m.displayName();
        avatar.size = 40;
        avatar.radius = 12;
        auto* face = new UserAvatar(avatar, row);
        // The avatar lies on top of the button; letting the mouse through makes a click on the
        // picture count as a click on the row.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(face);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Each row uses the same names for its two labels, so look them up within a row, not
        // within the whole dialog.
        texts->addWidget(DialogParts::plainLabel(row, QStringLiteral("transferName"), m.displayName(), kTitleStyle));
        texts->addWidget(DialogParts::plainLabel(row, QStringLiteral("transferRole"), transferRoleText(m.role),
                                                 QStringLiteral("font-size:12px;color:#999;background:transparent;")));
        l->addLayout(texts, 1);
        connect(row, &QPushButton::clicked, this, [this, i] {
            // The choice must be stored before finish(), because the finished signal resumes
            // ask(), which reads chosen_.
            chosen_ = candidates_.at(i);
            finish(true);
        });
        rows->addWidget(row);
        rows_.append(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the full height.
    rows->addStretch();
    scroll->setWidget(list);
    col->addWidget(scroll);
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    cancel_->setObjectName(QStringLiteral("transferCancel"));
    cancel_->setFixedHeight(38);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:8px;color:#333;}"));
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    col->addWidget(cancel_);
}

// ---- GroupDetailFlows

namespace GroupDetailFlows {

// The group ID is taken by value, here and in the flows below, because the coroutine still uses it
// after a suspension, when a reference to the caller's string could dangle. Without a provider
// container above the view the flow ends before any dialog is shown.
QCoro::Task<> editMyNameCard(QWidget* view, QString groupID) {
    ProviderContainer* found = ProviderContainer::of(view);
    if (!found) co_return;
    // The container is used again after the dialog, so it is watched through its own pointer; the
    // guard covers only the view.
    QPointer<ProviderContainer> container = found;
    const QString current = container->read(groupDetailProvider, groupID)->state().myNameCard.value_or(QString());
    const CallGuard guard(view);
    const std::optional<QString> text = co_await GroupNameCardDialog::ask(view, current);
    // An empty text goes on and is sent as the new name card; only a missing answer stops the
    // flow.
    if (!text || !guard.ok() || !container) co_return;
    QPointer<BusyCard> busy = BusyCard::show(view);
    // Starts as a failure without a message, since it has to be declared outside the try block and
    // is filled only if the update returns.
    GroupActionResult result{false, std::nullopt};
    // The exception text is stored and reported later, so that the spinner is closed in one place,
    // before any toast, whether the update returned or threw.
    std::optional<QString> thrown;
    try {
        QCoro::Task<GroupActionResult> update = container->read(groupDetailProvider, groupID)->updateMyNameCard(*text);
        result = co_await std::move(update);
    } catch (const std::exception& e) {
        thrown = QString::fromUtf8(e.what());
    }
    // Comes before the guard test on purpose: the spinner has to go even if the view was destroyed
    // meanwhile. It may also be gone already, hence the pointer test.
    if (busy) busy->close();
    if (!guard.ok()) co_return;
    if (thrown)
        ToastUtils::showCenterToast(view, QStringLiteral("操作失败: ") + *thrown);
    else
        ToastUtils::showCenterToast(view, result.first ? QStringLiteral("群昵称修改成功")
                                                       : errorOr(result.second, QStringLiteral("修改失败")));
}

// The order matters: the user confirms, the service clears, and only then are the loaded messages
// dropped. Dropping them first would leave an empty chat on screen if the service refused.
QCoro::Task<> clearChatHistory(QWidget* view, QString groupID) {
    const CallGuard guard(view);
    const QString title = QStringLiteral("清除聊天记录");
    const QString message = QStringLiteral("确定要清除群聊记录吗？清除后无法恢复。");
    const QString action = QStringLiteral("清除");
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(view, title, message, action, true);
    if (!confirmed.value_or(false) || !guard.ok()) co_return;
    const bool cleared = co_await MessageManager::clearGroupHistoryMessage(groupID);
    if (!guard.ok()) co_return;
    if (!cleared) {
        ToastUtils::showCenterToast(view, QStringLiteral("清除失败"));
        co_return;
    }
    // Looked up after the last wait and used at once, so no watched pointer is needed as in
    // editMyNameCard.
    ProviderContainer* container = ProviderContainer::of(view);
    // The hook may be unset and the container absent; then the local step is skipped and the
    // success toast still follows, as the service has already cleared. Group 42 is known to the
    // chat by the conversation ID "group_42".
    if (const auto& clear = ChatHolders::current().clearMessages; container && clear)
        clear(*container, QStringLiteral("group_") + groupID);
    ToastUtils::showCenterToast(view, QStringLiteral("聊天记录已清除"));
}

// The result tells the caller whether to leave the page. A cancelled question, a vanished view, a
// missing container and a refusal by the service all give false, and only the refusal shows a
// toast.
QCoro::Task<bool> disbandGroup(QWidget* view, QString groupID, QString groupName) {
    const CallGuard guard(view);
    // A group without a name is shown by its ID, so the question does not quote an empty name.
    const QString name = groupName.isEmpty() ? groupID : groupName;
    const QString title = QStringLiteral("解散群聊");
    const QString message =
        QStringLiteral("确定要解散群聊「") + name + QStringLiteral("」吗？\n解散后群聊将被永久删除，所有成员将被移出。");
    const QString action = QStringLiteral("确认解散");
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(view, title, message, action, true);
    if (!confirmed.value_or(false) || !guard.ok()) co_return false;
    ProviderContainer* container = ProviderContainer::of(view);
    if (!container) co_return false;
    QCoro::Task<GroupActionResult> dismissal = container->read(groupDetailProvider, groupID)->dismissGroup();
    const GroupActionResult result = co_await std::move(dismissal);
    // False here means only that the view is gone; it does not say that the group still exists.
    if (!guard.ok()) co_return false;
    ToastUtils::showCenterToast(view, result.first ? QStringLiteral("群聊已解散")
                                                   : errorOr(result.second, QStringLiteral("解散失败")));
    co_return result.first;
}

// Waits up to four times: for the member list, the choice, the confirmation and the transfer. The
// try block spans all of them, so an exception from any step ends in the same log entry and toast.
QCoro::Task<> transferGroup(QWidget* view, QString groupID) {
    const CallGuard guard(view);
    try {
        const QList<GroupMember> members = co_await GroupManager::getAllMembers(groupID);
        if (!guard.ok()) co_return;
        const QList<GroupMember> candidates = transferCandidates(members);
        // Happens when the owner is the only member, for example. Stopping here avoids a dialog
        // with nothing to pick.
        if (candidates.isEmpty()) {
            ToastUtils::showCenterToast(view, QStringLiteral("没有可转让的成员"));
            co_return;
        }
        const std::optional<GroupMember> chosen = co_await GroupTransferDialog::ask(view, candidates);
        if (!chosen || !guard.ok()) co_return;
        const QString title = QStringLiteral("确认转让");
        const QString message = QStringLiteral("确定将群主转让给「") + chosen->displayName() +
                                QStringLiteral("」吗？\n转让后您将成为普通成员。");
        const QString action = QStringLiteral("确认转让");
        const std::optional<bool> confirmed =
            co_await DialogUtil::showConfirmDialog(view, title, message, action, true);
        if (!confirmed.value_or(false) || !guard.ok()) co_return;
        // Fetched only now because nothing is read from it before the confirmation, and the guard
        // has just shown that the view is still there.
        ProviderContainer* container = ProviderContainer::of(view);
        if (!container) co_return;
        const QString newOwner = chosen->userID;
        QCoro::Task<GroupActionResult> transfer =
            container->read(groupDetailProvider, groupID)->transferGroupOwner(newOwner);
        const GroupActionResult result = co_await std::move(transfer);
        if (!guard.ok()) co_return;
        ToastUtils::showCenterToast(view, result.first ? QStringLiteral("转让成功")
                                                       : errorOr(result.second, QStringLiteral("转让失败")));
    } catch (const std::exception& e) {
        // The log entry is written in any case, the toast only while the view exists.
        Log::e(QStringLiteral("转让群主失败: ") + QString::fromUtf8(e.what()));
        if (guard.ok()) ToastUtils::showCenterToast(view, QStringLiteral("操作失败: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace GroupDetailFlows

}  // namespace velora
