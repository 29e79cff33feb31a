/*
 * Shows and edits a group's notice in two forms: a dialog with view and edit modes, and a small
 * sheet that only edits. In the dialog, the editor holds the working text and original_ the last
 * saved one; refresh() derives everything visible from the editor, editing_ and saving_, so it has
 * to run after a change to any of them. Both forms save through the same provider call, use
 * saving_ to refuse a second run, and check after the wait that they still exist and are
 * unfinished.
 */
#include "features/contacts/presentation/widgets/group_notification_views.h"

#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>


namespace velora {

namespace {

const QString kLimitText = QStringLiteral("/%1").arg(kGroupNotificationLimit);

QPlainTextEdit* notificationEditor(QWidget* parent, const QString& text) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QStringLiteral("groupNotificationEditor"));
    edit->setPlaceholderText(QStringLiteral("输入群公告"));
    edit->setPlainText(text);
    // Setting the text leaves the cursor at the start; moving it to the end lets the user carry on
    // after the existing notice.
    edit->moveCursor(QTextCursor::End);
    return edit;
}

QPushButton* primaryButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#1677FF;color:white;"
                                         "font-size:14px;}"));
    return button;
}

// A missing message and an empty one both give the general text. The dereference is reached only
// when a non-empty message exists.
QString failureText(const GroupActionResult& result) {
    return result.second.value_or(QString()).isEmpty() ? QStringLiteral("更新失败") : *result.second;
}

}  // namespace

GroupNotificationDialog::GroupNotificationDialog(QWidget* context, ProviderContainer* container, QString groupID,
                                                 QString notification, bool canEdit)
    : WindowCard(context, Options{.cardWidth = 420, .cardName = QStringLiteral("groupNotificationCard")}),
      container_(container),
      groupID_(std::move(groupID)),
      original_(std::move(notification)),
      canEdit_(canEdit) {
    setObjectName(QStringLiteral("groupNotificationDialog"));
    // Taken once from the parent's height when the dialog is built: a parent 800 high gives a card
    // of 480, and fractions are cut off.
    card()->setFixedHeight(int(parentWidget()->height() * 0.6));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = DialogParts::plainLabel(card(), QStringLiteral("groupNotificationTitle"), QStringLiteral("群公告"),
                                          QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    header->addWidget(title);
    header->addStretch(1);
    edit_ = new QPushButton(QStringLiteral("编辑"), card());
    edit_->setObjectName(QStringLiteral("groupNotificationEdit"));
    edit_->setCursor(Qt::PointingHandCursor);
    edit_->setFlat(true);
    edit_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#1677FF;font-size:14px;}"));
    header->addWidget(edit_);
    close_ = DialogParts::closeButton(card());
    header->addWidget(close_);
    col->addLayout(header);

    // refresh() selects pages by number, so the order in which they are added matters: 0 is the
    // notice, 1 the empty line and 2 the editor.
    pages_ = new QStackedWidget(card());
    // View mode: the trimmed notice, scrolling, or the empty line.
    auto* scroll = new QScrollArea(pages_);
    // Lets the label take the viewport's width, so that long notices wrap and scroll vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:white;}"));
    view_ = DialogParts::plainLabel(scroll, QStringLiteral("groupNotificationText"), QString(),
                                    QStringLiteral("font-size:14px;color:#1A1A1A;"));
    view_->setWordWrap(true);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(view_);
    pages_->addWidget(scroll);
    empty_ = DialogParts::plainLabel(pages_, QStringLiteral("groupNotificationEmpty"), QStringLiteral("暂无群公告"),
                                     QStringLiteral("font-size:14px;color:#9E9E9E;"));
    empty_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(empty_);

    auto* editPage = new QWidget(pages_);
    auto* editCol = new QVBoxLayout(editPage);
    editCol->setContentsMargins(0, 0, 0, 0);
    // Filled with the notice even for users who cannot edit, because the view page takes its text
    // from this editor.
    editor_ = notificationEditor(editPage, original_);
    editor_->setFrameShape(QFrame::NoFrame);
    editCol->addWidget(editor_, 1);
    auto* bottom = new QHBoxLayout;
    counter_ = new QLabel(editPage);
    counter_->setObjectName(QStringLiteral("groupNotificationCounter"));
    bottom->addWidget(counter_);
    bottom->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("取消"), editPage);
    cancel_->setObjectName(QStringLiteral("groupNotificationCancel"));
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setFixedSize(72, 32);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E0E0E0;border-radius:8px;background:white;"
                                          "color:#1A1A1A;font-size:14px;}"));
    save_ = primaryButton(editPage, QStringLiteral("groupNotificationSave"), QStringLiteral("保存"));
    save_->setFixedSize(72, 32);
    spinner_ = DialogParts::buttonSpinner(save_, Qt::white);
    bottom->addWidget(cancel_);
    bottom->addWidget(save_);
    editCol->addLayout(bottom);
    pages_->addWidget(editPage);
    col->addWidget(pages_, 1);

    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });
    // editing_ has to be set before refresh(), which then brings up the editor page; only after
    // that can the editor usefully take the focus.
    connect(edit_, &QPushButton::clicked, this, [this] {
        editing_ = true;
        refresh();
        editor_->setFocus();
    });
    // Throws the draft away by returning to the last saved text. If that changes the editor,
    // refresh() already runs through textChanged while editing_ is still true, so the explicit
    // call afterwards is what leaves the edit page.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        editor_->setPlainText(original_);
        editing_ = false;
        refresh();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(editor_, &QPlainTextEdit::textChanged, this, &GroupNotificationDialog::refresh);
    // The editor was filled before textChanged was connected, so the first state has to be set by
    // hand.
    refresh();
}

// Reads the editor rather than the view label and gives the placeholder line when only whitespace
// is left. In edit mode this is therefore the current draft.
QString GroupNotificationDialog::shownText() const {
    const QString text = editor_->toPlainText().trimmed();
    return text.isEmpty() ? empty_->text() : text;
}

// Counts the text as typed, with spaces and line breaks at its ends, although save() sends it
// trimmed. The counter in refresh() uses the same count, so its red colour and the refusal in
// save() agree.
bool GroupNotificationDialog::counterOverLimit() const {
    return codePointCount(editor_->toPlainText()) > kGroupNotificationLimit;
}

void GroupNotificationDialog::refresh() {
    const QString text = editor_->toPlainText();
    // The edit button needs both the right to edit and view mode. It is the only control here that
    // sets editing_ to true, so a user without the right stays on the first two pages.
    edit_->setVisible(canEdit_ && !editing_);
    view_->setText(text.trimmed());
    // Edit mode wins over the text. Outside it, "  " selects page 1, the empty line, and " hi "
    // selects page 0.
    pages_->setCurrentIndex(editing_ ? 2 : text.trimmed().isEmpty() ? 1 : 0);
    counter_->setText(QString::number(codePointCount(text)) + kLimitText);
    counter_->setStyleSheet(counterOverLimit() ? QStringLiteral("font-size:12px;color:#FF4757;")
                                               : QStringLiteral("font-size:12px;color:#9E9E9E;"));
    // The spinner takes the place of the button's text. The button stays enabled; the saving_ test
    // in save() is what ignores further clicks.
    save_->setText(saving_ ? QString() : QStringLiteral("保存"));
    spinner_->setVisible(saving_);
}

// Sends the draft and stays open afterwards: success returns to view mode, failure leaves the
// draft in the editor for another try. The text is captured before the wait, so what becomes
// original_ is exactly what was sent.
QCoro::Task<> GroupNotificationDialog::save() {
    if (saving_ || isFinished() || !container_) co_return;
    const QString text = editor_->toPlainText();
    QWidget* window = parentWidget();
    if (counterOverLimit()) {
        // The 120 is written out in this message, while the check uses kGroupNotificationLimit; a
        // change of the limit has to reach both.
        ToastUtils::showCenterToast(window, QStringLiteral("群公告不能超过120字"));
        co_return;
    }
    saving_ = true;
    refresh();
    const CallGuard guard(this);
    const GroupActionResult result =
        co_await container_->read(groupDetailProvider, groupID_)->updateGroupNotification(groupID_, text.trimmed());
    // The guard comes first because isFinished() must not be called on a destroyed dialog. When
    // the user has closed it meanwhile, the result is dropped without a toast.
    if (!guard || isFinished()) co_return;
    saving_ = false;
    if (result.first) {
        editing_ = false;
        original_ = text.trimmed();
        // The saved notice shows, also when "取消" put the old text back meanwhile.
        {
            const QSignalBlocker quiet(editor_);
            editor_->setPlainText(original_);
        }
        ToastUtils::showCenterToast(window, QStringLiteral("群公告更新成功"));
    } else {
        ToastUtils::showCenterToast(window, failureText(result));
    }
    // Needed on both paths: it removes the spinner after a failure, and after a success it also
    // shows the new notice, since the blocked editor did not trigger it.
    refresh();
}

// Returns as soon as the dialog is presented, without waiting for it to close. A null context
// gives a null result, so callers have to check the pointer.
GroupNotificationDialog* GroupNotificationDialog::show(QWidget* context, QString groupID, QString notification,
                                                       bool canEdit) {
    if (!context) return nullptr;
    auto* dialog = new GroupNotificationDialog(context, ProviderContainer::of(context), std::move(groupID),
                                               std::move(notification), canEdit);
    dialog->present();
    return dialog;
}

EditGroupNotificationSheet::EditGroupNotificationSheet(QWidget* context, ProviderContainer* container,
                                                       QString groupID, QString notification)
    : WindowCard(context, Options{.cardWidth = 260,
                                  .dismissible = false,
                                  .cardName = QStringLiteral("editGroupNotificationCard")}),
      container_(container),
      groupID_(std::move(groupID)) {
    setObjectName(QStringLiteral("editGroupNotificationSheet"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    close_ = DialogParts::closeButton(card());
    col->addLayout(DialogParts::titleRow(card(), QStringLiteral("群公告"), close_));
    editor_ = notificationEditor(card(), notification);
    editor_->setFixedHeight(140);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #E0E0E0;border-radius:8px;"
                                          "background:#FAFAFA;font-size:14px;}"));
    // The limit is applied to the editor itself, which is why confirm() has no length check like
    // the one in the dialog's save().
    limitCodePoints(editor_, kGroupNotificationLimit);
    col->addWidget(editor_);
    counter_ = new QLabel(card());
    counter_->setObjectName(QStringLiteral("groupNotificationCounter"));
    counter_->setAlignment(Qt::AlignRight);
    counter_->setStyleSheet(QStringLiteral("font-size:12px;color:#9E9E9E;"));
    col->addWidget(counter_);
    confirm_ = primaryButton(card(), QStringLiteral("groupNotificationConfirm"), QStringLiteral("确认"));
    confirm_->setFixedSize(138, 40);
    spinner_ = DialogParts::buttonSpinner(confirm_, Qt::white);
    col->addWidget(confirm_, 0, Qt::AlignHCenter);

    // Used both as the slot and for one direct call below, because the initial text was set before
    // the connection existed.
    const auto update = [this] {
        counter_->setText(QString::number(codePointCount(editor_->toPlainText())) + kLimitText);
    };
    connect(editor_, &QPlainTextEdit::textChanged, this, update);
    update();
    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
}

// Closes the sheet on success and keeps it open with the text intact on failure. An empty text is
// sent like any other, so a notice can be cleared this way.
QCoro::Task<> EditGroupNotificationSheet::confirm() {
    if (saving_ || isFinished() || !container_) co_return;
    const QString text = editor_->toPlainText().trimmed();
    saving_ = true;
    confirm_->setText(QString());
    spinner_->show();
    // Taken before the wait, so the toast after finish() does not need to ask the sheet for its
    // parent.
    QWidget* window = parentWidget();
    const CallGuard guard(this);
    const GroupActionResult result =
        co_await container_->read(groupDetailProvider, groupID_)->updateGroupNotification(groupID_, text);
    if (!guard || isFinished()) co_return;
    if (result.first) {
        // Finishing with true is what makes the awaiting show() return true; the close button
        // finishes with false.
        finish(true);
        ToastUtils::showCenterToast(window, QStringLiteral("群公告更新成功"));
        co_return;
    }
    // Undoes the three changes made before the wait, so the button reads as before and a new
    // attempt is let through.
    saving_ = false;
    spinner_->hide();
    confirm_->setText(QStringLiteral("确认"));
    ToastUtils::showCenterToast(window, failureText(result));
}

QCoro::Task<bool> EditGroupNotificationSheet::show(QWidget* context, QString groupID, QString notification) {
    if (!context) co_return false;
    QPointer<EditGroupNotificationSheet> sheet = new EditGroupNotificationSheet(
        context, ProviderContainer::of(context), std::move(groupID), std::move(notification));
    sheet->present();
    sheet->editor()->setFocus();
    const std::optional<bool> result = co_await awaitSignal(sheet.data(), &WindowCard::finished);
    // No value from the wait counts as not saved, so the caller gets true only after a confirmed
    // update.
    co_return result.value_or(false);
}

}  // namespace velora
