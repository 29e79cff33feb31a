#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velora {

class ProviderContainer;
class UserAvatar;

// "/personal_info": the rows 头像, 昵称, Velora号, 手机号, 性别 and 我的二维码,
// each opening its dialog. Every opening reloads the profile.
class PersonalInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit PersonalInfoPage(ProviderContainer* container, QWidget* parent = nullptr);

    // A row by its title, or nullptr.
    QPushButton* row(const QString& title) const;
    // The value a row shows ("" for the avatar and QR rows).
    QString valueOf(const QString& title) const;
    UserAvatar* avatar() const { return avatar_; }
    QPushButton* backButton() const { return back_; }

private:
    void refresh();

    QPointer<ProviderContainer> container_;
    QList<QPair<QString, QPushButton*>> rows_;
    QList<QPair<QString, QLabel*>> values_;
    UserAvatar* avatar_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace velora
