#pragma once

#include "domain/notification/system_notification.h"
#include "features/notification/presentation/providers/system_notification_state.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velora {

class NoticeErrorView;
class SystemNotificationNotifier;

// The type icon of a notice card by its type text ("1" greeting, "2"/"3"
// system, "4" version); empty for any other.
QString noticeIconPath(const std::optional<QString>& type);

// One notice of the list that is not an article: icon, title and time; a
// version notice ("4") adds the update button. A click elsewhere on the card
// opens the notice in the system browser.
class NotificationCard : public QFrame {
    Q_OBJECT
public:
    NotificationCard(const SystemNotification& notice, bool dark, QWidget* parent = nullptr);

    const SystemNotification& notice() const { return notice_; }
    QToolButton* updateButton() const { return update_; }

Q_SIGNALS:
    void openRequested(const SystemNotification& notice);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SystemNotification notice_;
    QToolButton* update_ = nullptr;
};

// "/system_notifications": every notice as a card, the newest at the bottom;
// opening it marks every notice read.
class SystemNotificationPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 580;

    explicit SystemNotificationPage(SystemNotificationNotifier* notices, QWidget* parent = nullptr);

    // The cards from top to bottom.
    QList<QWidget*> cards() const;
    QWidget* shownView() const;
    NoticeErrorView* errorView() const { return error_; }

private:
    void apply(const SystemNotificationState& state);
    void rebuild(const QList<SystemNotification>& notices);

    QPointer<SystemNotificationNotifier> notices_;
    QStackedWidget* body_;
    QWidget* loading_;
    NoticeErrorView* error_;
    QWidget* empty_;
    QScrollArea* scroll_;
    QWidget* listHost_;
    QVBoxLayout* listColumn_;
    QList<SystemNotification> shown_;
    bool shownDark_ = false;
    bool built_ = false;
    bool pinnedToBottom_ = true;
};

}  // namespace velora
