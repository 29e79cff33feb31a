#pragma once

#include "features/notification/presentation/providers/system_notification_state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace velora {

class NoticeErrorView;
class ShownWants;
class SystemNotificationNotifier;

// The in-app view of a notice's HTML. No scripts run; a link opens in the
// system browser only when it is a web address; pictures come only from
// web addresses, through the shared picture cache.
class NoticeHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit NoticeHtmlView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QCoro::Task<> fetchPicture(QUrl url);
    // The pictures asked for, by their address's digest.
    QSet<QByteArray> asked_;
    // What wants their downloads: the view while it shows; those let go as
    // it hid are asked for again once it shows.
    ShownWants* wants_;
    QList<QUrl> letGo_;
};

// "/notification_detail/:id": one notice's HTML inside the app. Opening it
// loads the detail and marks the notice read; closing it clears the detail.
class NotificationDetailPage : public QWidget {
    Q_OBJECT
public:
    NotificationDetailPage(SystemNotificationNotifier* notices, QString id, QWidget* parent = nullptr);
    ~NotificationDetailPage() override;

    QString title() const;
    QWidget* shownView() const;
    NoticeHtmlView* htmlView() const { return html_; }

private:
    void apply(const SystemNotificationState& state);

    QPointer<SystemNotificationNotifier> notices_;
    QString id_;
    QLabel* title_ = nullptr;
    QStackedWidget* body_;
    QWidget* loading_;
    NoticeErrorView* error_;
    NoticeHtmlView* html_ = nullptr;  // made once, with the first detail
};

}  // namespace velora
