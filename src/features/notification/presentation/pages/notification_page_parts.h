#pragma once

#include "domain/notification/system_notification.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

namespace velora {

class SystemNotificationNotifier;

// The top bar of the notice pages: a back button (router pop) and a centred title.
QWidget* noticeAppBar(QWidget* page, const QString& title, QLabel** titleLabel);

// The failure view: "加载失败: " + the error and a "重试" button.
class NoticeErrorView : public QWidget {
    Q_OBJECT
public:
    NoticeErrorView(std::function<void()> retry, QWidget* parent = nullptr);
    void setError(const QString& error);
    QString text() const;

private:
    QLabel* text_;
};

// A centred progress indicator.
QWidget* noticeSpinnerView(QWidget* parent);

// The notice time: creation milliseconds shown as whole seconds.
QString noticeTime(const SystemNotification& notice);

// Fetches the notice's detail, writes its HTML next to the other temporary
// files and opens it in the system browser; toasts over `context` on failure.
QCoro::Task<> openNoticeInBrowser(QPointer<QWidget> context, SystemNotificationNotifier* notices,
                                  SystemNotification notice);

}  // namespace velora
