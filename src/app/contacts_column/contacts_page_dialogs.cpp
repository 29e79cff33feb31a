/*
 * Builds the two cards the contacts page opens for a friend: a menu of actions and an editor for
 * the remark. Both lay out their widgets in the constructor, appear through present() and end
 * through finish(). The menu hands its choice to a callback once it has finished. The remark
 * dialog instead runs behind a coroutine, which waits for the finished signal and then reads the
 * remark that confirm() stored.
 */
#include "app/contacts_column/contacts_page_dialogs.h"

#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/widgets/contact_list_views.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/signal_awaiter.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {

// The colour goes into the style sheet as it is, so it must be one a style sheet understands, such
// as #F74C30. The top border of each button draws the line that parts it from what is above.
QPushButton* sheetButton(QWidget* parent, const QString& name, const QString& text, const QString& color) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(52);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;border-top:1px solid #F0F0F0;background:white;"
                                         "font-size:16px;color:%1;}"
                                         "QPushButton:hover{background:#F5F6F8;}")
                              .arg(color));
    return button;
}

QPushButton* dialogButton(QWidget* parent, const QString& name, const QString& text, bool primary) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(36);
    button->setStyleSheet(primary ? QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;"
                                                   "color:white;font-size:14px;padding:0 20px;}")
                                  : QStringLiteral("QPushButton{border:1px solid #E0E0E0;border-radius:8px;"
                                                   "background:white;color:#1A1A1A;font-size:14px;padding:0 20px;}"));
    return button;
}

}  // namespace

// ---------------------------------------------------------------- friend menu

FriendMenuSheet::FriendMenuSheet(QWidget* context, Contact contact, std::function<void(FriendMenuAction)> onChoice)
    : WindowCard(context, Options{.cardWidth = 420, .atBottom = true, .cardName = QStringLiteral("friendMenuCard")}),
      contact_(std::move(contact)) {
    setObjectName(QStringLiteral("friendMenuSheet"));
    card()->setStyleSheet(QStringLiteral("#friendMenuCard{background:white;border-top-left-radius:16px;"
                                         "border-top-right-radius:16px;}"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 16, 0, 8);
    col->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 14);
    header->setSpacing(12);
    UserAvatar::Params face;
    face.faceUrl = contact_.faceUrl;
    face.name = contact_.displayName();
    face.size = ContactItem::kAvatar;
    face.radius = ContactItem::kRadius;
    auto* avatar = new UserAvatar(face, card());
    header->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = DialogParts::plainLabel(card(), QStringLiteral("friendMenuName"), contact_.displayName(),
                                         QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    // Equal stretches above and below keep the text centred beside the avatar, whether there is a
    // nickname line or the name alone.
    names->addStretch(1);
    names->addWidget(name);
    if (const auto line = ContactItem::nicknameLine(contact_))
        names->addWidget(DialogParts::plainLabel(card(), QStringLiteral("friendMenuNickname"), *line,
                                                 QStringLiteral("font-size:13px;color:#9E9E9E;")));
    names->addStretch(1);
    header->addLayout(names, 1);
    col->addLayout(header);

    // The order here is the order of the buttons from top to bottom.
    const struct {
        FriendMenuAction action;
        const char* name;
        QString text;
        QString color;
    } entries[] = {
        {FriendMenuAction::sendMessage, "friendMenuMessage", QStringLiteral("发消息"), QStringLiteral("#1A1A1A")},
        {FriendMenuAction::editRemark, "friendMenuRemark", QStringLiteral("修改备注"), QStringLiteral("#1A1A1A")},
        {FriendMenuAction::deleteFriend, "friendMenuDelete", QStringLiteral("删除好友"), QStringLiteral("#F74C30")},
    };
    for (const auto& e : entries) {
        QPushButton* b = sheetButton(card(), QString::fromLatin1(e.name), e.text, e.color);
        // The enum value is the index: sendMessage 0, editRemark 1, deleteFriend 2. A further
        // action needs a larger buttons_ array.
        buttons_[int(e.action)] = b;
        col->addWidget(b);
        // Copied out because the table is local to the constructor and gone by the time a button
        // is clicked.
        const FriendMenuAction action = e.action;
        connect(b, &QPushButton::clicked, this, [this, action, onChoice] {
            // A second click on a sheet that has already finished must not run the choice again.
            if (isFinished()) return;
            // Finishing comes first, so whatever the choice opens does not start under a menu that
            // is still active. The result is false even for a real choice, since that travels
            // through the callback.
            finish(false);
            if (onChoice) onChoice(action);
        });
    }
}

// Without a context nothing is opened and the caller gets null.
FriendMenuSheet* FriendMenuSheet::open(QWidget* context, const Contact& contact,
                                       std::function<void(FriendMenuAction)> onChoice) {
    if (!context) return nullptr;
    auto* sheet = new FriendMenuSheet(context, contact, std::move(onChoice));
    sheet->present();
    return sheet;
}

QPushButton* FriendMenuSheet::button(FriendMenuAction action) const { return buttons_[int(action)]; }

// ---------------------------------------------------------------- remark dialog

RemarkDialog::RemarkDialog(QWidget* context, const Contact& contact)
    : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("remarkDialogCard")}) {
    setObjectName(QStringLiteral("remarkDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(16);
    auto* title = DialogParts::plainLabel(card(), QStringLiteral("dialogTitle"), QStringLiteral("修改备注"),
                                          QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    col->addWidget(title);

    field_ = new QLineEdit(card());
    field_->setObjectName(QStringLiteral("remarkField"));
    field_->setPlaceholderText(QStringLiteral("请输入备注名"));
    field_->setFixedHeight(38);
    field_->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E0E0E0;border-radius:8px;padding:0 10px;"
                                         "font-size:14px;color:#1A1A1A;}"
                                         "QLineEdit:focus{border-color:#0093FF;}"));
    // QLineEdit's own maximum length counts UTF-16 units, by which an emoji outside the basic
    // plane would use up two of the 100.
    limitCodePoints(field_, kMaxLength);
    field_->setText(FriendRemarkUtil::resolveFullRemark(contact.friendCustomInfo, contact.remark));
    col->addWidget(field_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    cancel_ = dialogButton(card(), QStringLiteral("remarkCancel"), QStringLiteral("取消"), false);
    confirm_ = dialogButton(card(), QStringLiteral("remarkConfirm"), QStringLiteral("确定"), true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    col->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm_, &QPushButton::clicked, this, &RemarkDialog::confirm);
    // Enter and the button share one path; the isFinished check in confirm() lets the first of
    // them end the dialog and ignores the other.
    connect(field_, &QLineEdit::returnPressed, this, &RemarkDialog::confirm);
}

void RemarkDialog::confirm() {
    if (isFinished()) return;
    // Trimming comes before the check, so a text of spaces counts as blank, while " Ann " is
    // accepted as "Ann".
    const QString remark = field_->text().trimmed();
    if (remark.isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("备注不能为空"));
        return;
    }
    // Has to be stored before finish(), because show() reads it once the finished signal arrives.
    remark_ = remark;
    finish(true);
}

// The context is used up to the first wait and not after it, so it may go away while the dialog is
// open. Cancelling, a missing context and a dialog destroyed early all come back as no value, and
// the caller need not tell them apart.
QCoro::Task<std::optional<QString>> RemarkDialog::show(QWidget* context, Contact contact) {
    if (!context) co_return std::nullopt;
    // The QPointer turns null if the dialog is deleted during the wait, for instance together with
    // its parent.
    QPointer<RemarkDialog> dialog = new RemarkDialog(context, contact);
    dialog->present();
    dialog->field_->setFocus();
    const std::optional<bool> answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    // An empty answer counts as a cancel. The dialog is tested as well, since remark_ can't be
    // read from a deleted one.
    if (!answer.value_or(false) || !dialog) co_return std::nullopt;
    co_return dialog->remark_;
}

}  // namespace velora
