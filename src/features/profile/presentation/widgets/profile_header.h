#pragma once

#include "features/profile/presentation/providers/user_info_provider.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velora {

class UserAvatar;

// The icons of the profile pages, drawn rather than loaded: "settings",
// "feedback", "update", "about", "version", "enterprise", "profile", "copy",
// "qr" and "chevron".
QPixmap profileIcon(const QString& name, int side);

// The signed-in user's card on the profile page: avatar, name, public account
// number with a copy icon, QR and chevron, and the cards "企业号" and
// "个人资料", over the drawn header background.
class ProfileHeader : public QWidget {
    Q_OBJECT
public:
    explicit ProfileHeader(std::function<void()> onAvatarTap, QWidget* parent = nullptr);

    // `storedUserId`: the id of the stored sign-in, none without login data.
    void setProfile(const UserInfoState& user, const std::optional<QString>& storedUserId);

    // The nickname when not empty; else "未登录" without login data; else the
    // stored user id.
    static QString displayName(const UserInfoState& user, const std::optional<QString>& storedUserId);
    // "UserName" of the chat profile's custom fields, or the empty text.
    static QString veloraId(const UserInfoState& user);

    QLabel* nameLabel() const { return name_; }
    QLabel* numberLabel() const { return number_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* qrButton() const { return qr_; }
    QPushButton* chevronButton() const { return chevron_; }
    QPushButton* enterpriseCard() const { return enterprise_; }
    QPushButton* personalCard() const { return personal_; }
    UserAvatar* avatar() const { return avatar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void push(const QString& location);

    std::function<void()> onAvatarTap_;
    UserAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* number_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* qr_ = nullptr;
    QPushButton* chevron_ = nullptr;
    QPushButton* enterprise_ = nullptr;
    QPushButton* personal_ = nullptr;
    QWidget* card_ = nullptr;
};

}  // namespace velora
