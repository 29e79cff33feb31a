#pragma once

#include <QCoroTask>

class QWidget;

namespace velora {

class UserInfoNotifier;

// The edits of the own profile as the personal information page and the
// shell's profile card run them: each opens its dialog over the window of
// `context` with the current value and saves through `user`. Toasts of a
// save go out only while `context` is still there.
namespace ProfileEditFlows {

QCoro::Task<> editNickname(QWidget* context, UserInfoNotifier* user);
QCoro::Task<> editUsername(QWidget* context, UserInfoNotifier* user);
QCoro::Task<> editGender(QWidget* context, UserInfoNotifier* user);
QCoro::Task<> editPhone(QWidget* context, UserInfoNotifier* user);
QCoro::Task<> showQrCard(QWidget* context, UserInfoNotifier* user);

// The holder of the context's state container (the root one without).
UserInfoNotifier* userOf(const QWidget* context);

}  // namespace ProfileEditFlows

}  // namespace velora
