#pragma once

#include "domain/notification/system_notification.h"

#include <QFrame>
#include <QString>

class QLabel;

namespace velora {

class CachedNetworkImage;

// An article notice: the cover picture, two lines of its text, the time and
// an arrow; a click opens the article link in the system browser (web
// addresses only).
class ArticleNotificationWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCoverHeight = 180;

    ArticleNotificationWidget(const SystemNotification& notice, bool dark, QWidget* parent = nullptr);

    const SystemNotification& notice() const { return notice_; }
    QString shownText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    SystemNotification notice_;
    QWidget* cover_ = nullptr;
    CachedNetworkImage* picture_ = nullptr;
    QLabel* text_;
};

}  // namespace velora
