/*
 * Builds a friend request form over a window and hands its outcome to a waiting caller. The dialog
 * has two modes: through show it sends the request itself with the user's detail state, and
 * through ask it only returns the two texts. Both entry points present the dialog and then wait
 * for its finished signal, whose flag tells a completed form from a dismissed one. In the sending
 * mode the dialog closes with true only after the request succeeded, and the caller's callback
 * runs after that.
 */
#include "features/contacts/presentation/widgets/add_friend_dialog.h"

#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/inputs/text_limit.h"
#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {

QLineEdit* formField(QWidget* parent, const QString& name, const QString& hint, const QString& text, int limit) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setFixedHeight(40);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E5E5E5;border-radius:8px;padding:0 12px;"
                                       "font-size:14px;color:#1A1A1A;background:white;}"
                                       "QLineEdit:focus{border-color:#0093FF;}"));
    edit->setText(text);
    limitCodePoints(edit, limit);
    return edit;
}

}  // namespace

AddFriendDialog::AddFriendDialog(QWidget* context, ProviderContainer* container, Contact contact,
                                 std::function<void()> onAdded, bool formOnly)
    : WindowCard(context, Options{.cardWidth = 400, .cardName = QStringLiteral("addFriendCard")}),
      container_(container),
      contact_(std::move(contact)),
      onAdded_(std::move(onAdded)),
      formOnly_(formOnly) {
    setObjectName(QStringLiteral("addFriendDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(0);

    close_ = DialogParts::closeButton(card());
    col->addLayout(DialogParts::titleRow(card(), QStringLiteral("添加好友"), close_));
    col->addSpacing(16);

    auto* person = new QWidget(card());
    person->setObjectName(QStringLiteral("addFriendPerson"));
    person->setAttribute(Qt::WA_StyledBackground);
    person->setStyleSheet(QStringLiteral("#addFriendPerson{background:#F7F8FA;border-radius:10px;}"));
    auto* personRow = new QHBoxLayout(person);
    personRow->setContentsMargins(14, 12, 14, 12);
    personRow->setSpacing(12);
    UserAvatar::Params face;
    face.faceUrl = contact_.faceUrl;
    face.name = contact_.displayName();
    face.size = 48;
    face.radius = 6;
    personRow->addWidget(new UserAvatar(face, person));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = DialogParts::plainLabel(person, QStringLiteral("addFriendName"), contact_.displayName(),
                                         QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    auto* number = DialogParts::plainLabel(person, QStringLiteral("addFriendNumber"),
                                           QStringLiteral("Velora号：") + contact_.veloraId(),
                                           QStringLiteral("font-size:13px;color:#8A8A8A;"));
    names->addWidget(name);
    names->addWidget(number);
    personRow->addLayout(names, 1);
    col->addWidget(person);
    col->addSpacing(18);

    // Without a container the nickname stays unset, and the greeting builder is given the empty
    // optional.
    std::optional<QString> ownNickname;
    if (container_) ownNickname = container_->read(userInfoProvider)->state().nickname;
    const QString caption = QStringLiteral("font-size:14px;color:#1A1A1A;font-weight:500;");
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("addFriendGreetingLabel"),
                                           QStringLiteral("打招呼内容"), caption));
    col->addSpacing(8);
    greeting_ = formField(card(), QStringLiteral("addFriendGreeting"), QStringLiteral("请输入打招呼内容"),
                          buildDefaultFriendGreeting(ownNickname), kGreetingLimit);
    col->addWidget(greeting_);
    col->addSpacing(16);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("addFriendRemarkLabel"), QStringLiteral("备注"),
                                           caption));
    col->addSpacing(8);
    // The remark starts as the nickName of the contact. The mode picks the hint and the cap: 20
    // code points when the caller sends the request, 30 when the dialog does.
    remark_ = formField(card(), QStringLiteral("addFriendRemark"),
                        formOnly_ ? QStringLiteral("添加备注") : QStringLiteral("请输入备注名"), contact_.nickName,
                        formOnly_ ? kFormRemarkLimit : kRemarkLimit);
    col->addWidget(remark_);
    col->addSpacing(24);

    add_ = new QPushButton(QStringLiteral("添 加"), card());
    add_->setObjectName(QStringLiteral("addFriendSend"));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setFixedHeight(44);
    add_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;"
                                       "font-size:15px;}QPushButton:hover{background:#0A84E0;}"));
    spinner_ = DialogParts::buttonSpinner(add_, Qt::white);
    col->addWidget(add_);

    // Finishing with false is what show reports as false and ask reports as no answer.
    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(add_, &QPushButton::clicked, this, [this] {
        // In form mode nothing is sent here: finishing with true lets ask hand the texts to its
        // caller. Otherwise the dialog stays open until the request is answered.
        if (formOnly_)
            finish(true);
        else
            sendRequest();
    });
}

// The label is emptied while the spinner shows in the button. The button is not disabled, so
// sending_ is what keeps a second click from sending again.
void AddFriendDialog::showSending(bool sending) {
    sending_ = sending;
    add_->setText(sending ? QString() : QStringLiteral("添 加"));
    spinner_->setVisible(sending);
}

QCoro::Task<> AddFriendDialog::sendRequest() {
    // A click during a running request, or after the dialog has finished, does nothing.
    if (sending_ || isFinished()) co_return;
    if (!container_) {
        Log::w(QStringLiteral("没有状态容器，无法发送好友申请"));
        co_return;
    }
    showSending(true);
    // Both texts are taken before the wait, so typing while the request is under way does not
    // change what is sent.
    const QString remark = remark_->text().trimmed();
    const QString greeting = greeting_->text().trimmed();
    UserDetailNotifier* detail = container_->read(userDetailProvider, contact_.userID);
    // Made before the wait: the dialog may be gone when the answer comes, so the guard is tested
    // before any member is used.
    const CallGuard guard(this);
    const bool ok = co_await detail->addFriend(greeting, remark, contact_.userID);
    // If the dialog was closed meanwhile, the outcome is dropped: no toast appears and onAdded
    // does not run, even if the request went through.
    if (!guard || isFinished()) co_return;
    showSending(false);
    // The toast goes on the parent window, because the dialog itself is closing by the time the
    // success message is shown.
    QWidget* window = parentWidget();
    // After a failure the dialog stays open with its texts, and sending_ is already cleared, so
    // the user can try again.
    if (!ok) {
        ToastUtils::showCenterToast(window, QStringLiteral("发送失败，请重试"));
        co_return;
    }
    // Copied out before finish, so that running the callback afterwards does not depend on the
    // dialog's members.
    const std::function<void()> onAdded = onAdded_;
    finish(true);
    ToastUtils::showCenterToast(window, QStringLiteral("好友申请已发送"));
    if (onAdded) onAdded();
}

// Without a context there is no window to open over, so the answer is false at once. A wait that
// ends without a value also counts as false.
QCoro::Task<bool> AddFriendDialog::show(QWidget* context, Contact contact, std::function<void()> onAdded) {
    if (!context) co_return false;
    QPointer<AddFriendDialog> dialog =
        new AddFriendDialog(context, ProviderContainer::of(context), std::move(contact), std::move(onAdded));
    dialog->present();
    dialog->greeting_->setFocus();
    const auto answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    co_return answer.value_or(false);
}

// Opens the dialog in form mode, with no callback, since the caller sends the request. The texts
// come back untrimmed.
QCoro::Task<std::optional<AddFriendDialog::FormAnswer>> AddFriendDialog::ask(QWidget* context, Contact contact) {
    if (!context) co_return std::nullopt;
    QPointer<AddFriendDialog> dialog =
        new AddFriendDialog(context, ProviderContainer::of(context), std::move(contact), {}, true);
    dialog->present();
    dialog->greeting_->setFocus();
    // The texts are read as the dialog answers, before it goes away.
    std::optional<FormAnswer> typed;
    // Connected before the wait below starts, so the texts are stored by the time this coroutine
    // goes on. A dismissal leaves typed empty.
    connect(dialog.data(), &WindowCard::finished, dialog.data(), [&typed, d = dialog.data()](bool sent) {
        if (sent) typed = FormAnswer{d->greeting_->text(), d->remark_->text()};
    });
    const auto answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    if (!answer.value_or(false)) co_return std::nullopt;
    co_return typed;
}

}  // namespace velora
