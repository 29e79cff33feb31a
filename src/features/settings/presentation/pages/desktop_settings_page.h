#pragma once

#include "features/settings/presentation/pages/settings_pane_parts.h"
#include "shared/widgets/controls.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace velora {

class ProviderContainer;
class UserStorage;

// The panes of "修改密码" and "修改企业号", built for the page's container.
// The account pages fill them in at start-up; until then those rows show the
// coming-soon pane.
struct SettingsPaneSlot {
    std::function<QWidget*(ProviderContainer* container)> modifyPassword;
    std::function<QWidget*(ProviderContainer* container)> modifyInviteCode;
    static SettingsPaneSlot& registered();
};

// The settings page: a 176 wide menu of eleven rows with "退出登录" below it,
// and the pane of the selected row beside it. Changes are stored and, from
// the settings window, announced to the main window by window methods.
class DesktopSettingsPage : public QWidget {
    Q_OBJECT
public:
    enum class MenuItemType {
        modifyPassword,
        modifyInviteCode,
        chatRecordManage,
        notificationSound,
        fontSize,
        appearance,
        shortcut,
        youthMode,
        accountCancellation,
        feedback,
        about,
    };
    struct MenuItem {
        MenuItemType type;
        QString title;
        QString icon;
    };
    static const QList<MenuItem>& menuItems();

    // `storage`: the process's store when null.
    explicit DesktopSettingsPage(ProviderContainer* container, UserStorage* storage = nullptr,
                                 QWidget* parent = nullptr);

    MenuItemType selected() const { return selected_; }
    void select(MenuItemType type);
    QAbstractButton* menuRow(MenuItemType type) const;
    QPushButton* signOutButton() const { return signOut_; }
    QWidget* currentPane() const { return pane_; }

    QString versionText() const { return version_; }
    bool soundEnabled() const { return sound_; }
    bool isCheckingUpdate() const { return checking_; }
    // Set while the pane is shown; nullptr otherwise.
    ToggleSwitch* soundSwitch() const { return soundSwitch_; }
    QPushButton* updateButton() const { return updateButton_; }

    // Tests replace the browser.
    void setLinkOpener(std::function<bool(const QUrl&)> opener) { openLink_ = std::move(opener); }

    QCoro::Task<> setSoundEnabled(bool value);
    QCoro::Task<> checkUpdate();
    QCoro::Task<> signOut();
    void openLink(const QString& address);

private:
    UserStorage& storage() const;
    bool inMainWindow() const;
    QCoro::Task<> hideOwnWindow();
    QWidget* buildPane(MenuItemType type);
    QWidget* notificationPane();
    QWidget* aboutPane();
    QWidget* placeholderPane();
    void showUpdateState();

    QPointer<ProviderContainer> container_;
    UserStorage* storage_;
    MenuItemType selected_ = MenuItemType::appearance;
    QString version_ = QStringLiteral("--");
    bool sound_ = true;
    bool checking_ = false;

    QList<QAbstractButton*> rows_;
    QPushButton* signOut_ = nullptr;
    QStackedLayout* paneHost_ = nullptr;
    QPointer<QWidget> pane_;
    QPointer<ToggleSwitch> soundSwitch_;
    QPointer<QPushButton> updateButton_;
    QPointer<QWidget> updateSpinner_;
    std::function<bool(const QUrl&)> openLink_;
    ScaledLabels labels_;
};

}  // namespace velora
