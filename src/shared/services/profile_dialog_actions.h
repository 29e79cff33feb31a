#pragma once

#include <QWidget>

#include <functional>

namespace velora {

// The edit dialogs the profile card opens (nickname, account number, phone,
// gender, QR card). The profile feature fills them in with its edit sheets;
// until then those rows do nothing when tapped.
struct ProfileDialogActions {
    std::function<void(QWidget* context)> editNickname;
    std::function<void(QWidget* context)> editUsername;
    std::function<void(QWidget* context)> editPhone;
    std::function<void(QWidget* context)> editGender;
    std::function<void(QWidget* context)> showQrCard;

    static ProfileDialogActions& current();
};

}  // namespace velora
