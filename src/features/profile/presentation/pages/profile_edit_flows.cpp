/*
 * Connects the profile edit dialogs to the UserInfoNotifier that saves the changes. Each flow
 * reads the current value, wraps the save in a callback and waits for its dialog. The callbacks
 * hold page and notifier through QPointer, because either may be destroyed while a dialog is open
 * or a request runs. Nickname and username share one saver, described by a TextEdit; gender and
 * phone have callbacks of their own.
 */
#include "features/profile/presentation/pages/profile_edit_flows.h"

#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/presentation/widgets/profile_cards.h"
#include "features/profile/presentation/widgets/profile_edit_dialogs.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include <QPointer>

namespace velora::ProfileEditFlows {

// The save of one text item: refuses an empty text, toasts a failure. (Not
// file-local: the edit coroutines keep one.)
struct TextEdit {
    QString emptyText;
    QString failedText;
    // A pointer to the notifier's method, so one saver serves both updateNickname and
    // updateUsername.
    QCoro::Task<Outcome> (UserInfoNotifier::*save)(QString);
};

namespace {

// Makes the callback the text sheet runs on saving; true means saved. After the wait it still
// reads page and edit from the closure, so the callback object must live until its task has ended.
EditTextSheet::Save textSaver(QWidget* context, UserInfoNotifier* user, TextEdit edit) {
    QPointer<QWidget> page(context);
    QPointer<UserInfoNotifier> holder(user);
    return [page, holder, edit](QString text) -> QCoro::Task<bool> {
        if (text.isEmpty()) {
            if (page) ToastUtils::showCenterToast(page, edit.emptyText);
            co_return false;
        }
        // Without a notifier nothing is sent and no toast appears.
        if (!holder) co_return false;
        const Outcome saved = co_await (holder.data()->*edit.save)(text);
        // The message of the outcome goes first; failedText stands in when it is empty.
        if (!saved.ok && page)
            ToastUtils::showCenterToast(page, saved.message.isEmpty() ? edit.failedText : saved.message);
        co_return saved.ok;
    };
}

}  // namespace

// Null only when neither the context nor the process has a container, so callers must allow for
// it.
UserInfoNotifier* userOf(const QWidget* context) {
    ProviderContainer* container = context ? ProviderContainer::of(context) : nullptr;
    if (!container) container = ProviderContainer::root();
    return container ? container->read(userInfoProvider) : nullptr;
}

// Every argument of a co_await is built beforehand: g++ 12 destroys
// temporaries inside a co_await expression twice.

QCoro::Task<> editNickname(QWidget* context, UserInfoNotifier* user) {
    // A missing page or notifier ends the flow before any dialog opens.
    if (!context || !user) co_return;
    const QString hint = QStringLiteral("输入新昵称");
    const QString title = QStringLiteral("修改昵称");
    const QString current = user->state().nickname.value_or(QString());
    const TextEdit edit{QStringLiteral("昵称不能为空"), QStringLiteral("修改失败"), &UserInfoNotifier::updateNickname};
    EditTextSheet::Save save = textSaver(context, user, edit);
    co_await EditTextSheet::show(context, hint, current, std::move(save), title);
}

QCoro::Task<> editUsername(QWidget* context, UserInfoNotifier* user) {
    if (!context || !user) co_return;
    const QString hint = QStringLiteral("请输入新Velora号");
    const QString title = QStringLiteral("修改Velora号");
    const QString current = user->state().username.value_or(QString());
    const TextEdit edit{QStringLiteral("Velora号不能为空"), QStringLiteral("设置失败"), &UserInfoNotifier::updateUsername};
    EditTextSheet::Save save = textSaver(context, user, edit);
    co_await EditTextSheet::show(context, hint, current, std::move(save), title);
}

QCoro::Task<> editGender(QWidget* context, UserInfoNotifier* user) {
    if (!context || !user) co_return;
    QPointer<QWidget> page(context);
    QPointer<UserInfoNotifier> holder(user);
    // An absent gender is passed on as 0, which the personal information page shows as 未设置.
    const int current = user->state().gender.value_or(0);
    GenderEditDialog::Save save = [holder](int gender) -> QCoro::Task<Outcome> {
        // The notifier is gone, so the save is reported as failed with an empty message.
        if (!holder) co_return Outcome::failure(QString());
        co_return co_await holder->updateGender(gender);
    };
    std::function<void(QString)> onError = [page](QString text) {
        if (page) ToastUtils::showCenterToast(page, text);
    };
    co_await GenderEditDialog::show(context, current, std::move(save), std::move(onError));
}

QCoro::Task<> editPhone(QWidget* context, UserInfoNotifier* user) {
    if (!context || !user) co_return;
    QPointer<UserInfoNotifier> holder(user);
    CaptchaModal::Confirm confirm = [holder](QString phone, QString code) -> QCoro::Task<Outcome> {
        if (!holder) co_return Outcome::failure(QString());
        co_return co_await holder->updatePhone(phone, code);
    };
    CaptchaModal::SendCode send = [holder](QString phone) -> QCoro::Task<std::optional<Outcome>> {
        // No outcome at all here, whereas the confirm callback above answers a missing notifier
        // with a failure.
        if (!holder) co_return std::nullopt;
        co_return co_await holder->sendSmsCaptcha(phone);
    };
    // The dialog gets both forms of the number: an absent plain one becomes an empty string, an
    // absent masked one stays absent.
    const QString phone = user->state().phone.value_or(QString());
    const std::optional<QString> masked = user->state().phoneMasked;
    co_await CaptchaModal::show(context, phone, masked, std::move(confirm), std::move(send));
}

QCoro::Task<> showQrCard(QWidget* context, UserInfoNotifier* user) {
    if (!context) co_return;
    // The one flow that goes on without a notifier: the card then gets an empty id.
    const QString userId = user ? user->state().userId.value_or(QString()) : QString();
    co_await QRCodeSheet::showWithInfo(context, userId);
}

}  // namespace velora::ProfileEditFlows
