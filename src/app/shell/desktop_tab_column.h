#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace velora {

class ProviderContainer;
class Router;
class UnreadBadge;
class UserAvatar;

// One tab of the tab column: a 40 × 40 square, tinted while active, with the
// tab's icon inside its unread badge.
class DesktopTabButton : public QWidget {
    Q_OBJECT
public:
    DesktopTabButton(QString label, QString defaultIcon, QString activeIcon, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return active_; }
    void setCount(int count);
    UnreadBadge* badge() const { return badge_; }
    QString label() const { return label_; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showIcon();

    QString label_;
    QString defaultIcon_;
    QString activeIcon_;
    QLabel* icon_;
    UnreadBadge* badge_;
    bool active_ = false;
    bool pressed_ = false;
};

// The shell's left column (60 wide): the user's avatar (opens the profile
// dialog), the tabs "会话" and "联系人" with their unread counts and active
// states, and the more button at the bottom.
class DesktopTabColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;

    DesktopTabColumn(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

    DesktopTabButton* conversationTab() const { return conversation_; }
    DesktopTabButton* contactsTab() const { return contacts_; }
    UserAvatar* avatar() const { return avatar_; }
    QWidget* avatarArea() const { return avatarArea_; }
    QToolButton* moreButton() const { return more_; }

    // The tab actions.
    void openConversations();
    void openContacts();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshActive();
    void showUser();

    QPointer<ProviderContainer> container_;
    QPointer<Router> router_;
    QWidget* avatarArea_;
    UserAvatar* avatar_;
    DesktopTabButton* conversation_;
    DesktopTabButton* contacts_;
    QToolButton* more_;
};

}  // namespace velora
