#pragma once

#include "features/profile/presentation/providers/user_info_provider.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace velora {

// The six actions of the profile card.
struct ProfileDialogCallbacks {
    std::function<void()> close;
    std::function<void()> editNickname;
    std::function<void()> editUsername;
    std::function<void()> editPhone;
    std::function<void()> editGender;
    std::function<void()> showQrCard;
};

// The profile card of the desktop shell (396 × 488): the user's avatar,
// name, gender and public account number ("Velora号") with a copy button,
// and the rows 昵称, Velora号, 手机号, 性别, 我的二维码 and, with a code,
// 我的企业号. Built for one state; the dialog builds a new one when the
// profile or the enterprise code changes.
class DesktopProfileDialogContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 396;
    static constexpr int kHeight = 488;

    DesktopProfileDialogContent(UserInfoState user, QString enterpriseCode, ProfileDialogCallbacks callbacks,
                                QWidget* parent = nullptr);

    // The nickname, else the user id, else "未登录".
    static QString displayName(const UserInfoState& user);
    static QString genderText(const std::optional<int>& gender);
    // The texts the rows show, by label, in order.
    QList<QPair<QString, QString>> rowTexts() const;
    // A row by its label, or nullptr.
    QWidget* row(const QString& label) const;
    QLabel* nameLabel() const { return name_; }
    QLabel* accountLabel() const { return account_; }
    QWidget* copyButton() const { return copy_; }
    QWidget* closeButton() const { return close_; }
    QWidget* genderMark() const { return gender_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTitleBar();
    QWidget* buildHeader();
    void addRow(QVBoxLayout* rows, const QString& label, const QString& value, std::function<void()> tap,
                QWidget* trailing = nullptr);

    UserInfoState user_;
    QString enterpriseCode_;
    ProfileDialogCallbacks callbacks_;
    QLabel* name_ = nullptr;
    QLabel* account_ = nullptr;
    QWidget* copy_ = nullptr;
    QWidget* close_ = nullptr;
    QWidget* gender_ = nullptr;
    QList<QPair<QString, QString>> rowTexts_;
    QList<QPair<QString, QWidget*>> rows_;
};

}  // namespace velora
