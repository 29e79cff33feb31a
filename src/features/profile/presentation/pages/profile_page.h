#pragma once

#include "shared/update/app_update_util_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velora {

class ProfileHeader;
class ProviderContainer;

// How the page checks for updates (the update utility's by default).
struct ProfileUpdatePorts {
    std::function<QCoro::Task<CheckUpdateResult>()> check;
    // true: the user chose to update; false: refused; none: dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QWidget* context, VersionInfo info)> showUpdate;
    std::function<void(const VersionInfo& info)> rememberDismissed;

    static ProfileUpdatePorts standard();
};

// "/profile": the signed-in user's card and the menu 设置, 意见反馈, 检查更新,
// 关于Velora and 当前版本.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    ProfilePage(ProviderContainer* container, ProfileUpdatePorts ports = ProfileUpdatePorts::standard(),
                QWidget* parent = nullptr);

    ProfileHeader* header() const { return header_; }
    // A menu row by its title, or nullptr.
    QPushButton* row(const QString& title) const;
    QLabel* versionLabel() const { return version_; }
    QString versionText() const { return versionText_; }

    // The update check of the row "检查更新".
    QCoro::Task<> checkForUpdates();

private:
    void refresh();
    QString pageDisplayName() const;

    QPointer<ProviderContainer> container_;
    ProfileUpdatePorts ports_;
    ProfileHeader* header_ = nullptr;
    QLabel* version_ = nullptr;
    QString versionText_;
    QList<QPair<QString, QPushButton*>> rows_;
};

}  // namespace velora
