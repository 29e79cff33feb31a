/*
 * Builds the widgets the notice pages share and carries out the opening of a notice in the system
 * browser. The widgets hold no notice state: the bar finds its router at the click, and the error
 * view calls back into whatever its owner passed in. Opening a notice is a coroutine that waits
 * for the detail, writes the document and hands the file to the desktop. Page and notifier may
 * both go away during that wait, so they are watched through QPointer.
 */
#include "features/notification/presentation/pages/notification_page_parts.h"

#include "features/notification/presentation/pages/notification_html.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "shared/utils/time_formatter.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/shell_assets.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velora {

QWidget* noticeAppBar(QWidget* page, const QString& title, QLabel** titleLabel) {
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("noticeAppBar"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("noticeBack"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("返回"));
    // The picture's chevron points right; half a turn makes it point back.
    back->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/ui/chevron_right.svg"), QSize(20, 20), 2.0,
                                    QColor(0x33, 0x33, 0x33))
                            .transformed(QTransform().rotate(180))));
    back->setIconSize(QSize(20, 20));
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    // The router is looked up at the click, not while the bar is built, when `page` may not be
    // inside one yet. With `page` as the context, the connection ends together with it.
    QObject::connect(back, &QToolButton::clicked, page, [page]() {
        if (Router* router = Router::of(page)) router->pop();
    });
    auto* label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("noticeTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;"));
    row->addWidget(back);
    row->addWidget(label, 1);
    row->addSpacing(40);  // balances the back button, so the title sits in the middle
    // A caller with no use for the label passes null, as the list page does.
    if (titleLabel) *titleLabel = label;
    return bar;
}

NoticeErrorView::NoticeErrorView(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noticeError"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("noticeErrorText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    column->addWidget(text_);
    auto* button = new QPushButton(QStringLiteral("重试"), this);
    button->setObjectName(QStringLiteral("noticeRetry"));
    button->setCursor(Qt::PointingHandCursor);
    // The callback is copied into the connection. It may be empty, and then the button does
    // nothing.
    connect(button, &QPushButton::clicked, this, [retry]() {
        if (retry) retry();
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
}

void NoticeErrorView::setError(const QString& error) { text_->setText(QStringLiteral("加载失败: ") + error); }

QString NoticeErrorView::text() const { return text_->text(); }

QWidget* noticeSpinnerView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("noticeLoading"));
    auto* column = new QVBoxLayout(view);
    column->addStretch();
    column->addWidget(new Spinner(QColor(0x3D, 0x8F, 0xED), 28, view), 0, Qt::AlignCenter);
    column->addStretch();
    return view;
}

// Integer division drops the remainder: 1999 ms becomes 1 s.
QString noticeTime(const SystemNotification& notice) {
    return TimeFormatter::formatSystemNotificationTime(notice.createdAt / 1000);
}

// The notice is taken by value because the coroutine runs on after the call returns: the card that
// sent it may be gone before the answer comes.
QCoro::Task<> openNoticeInBrowser(QPointer<QWidget> context, SystemNotificationNotifier* notices,
                                  SystemNotification notice) {
    QString content = notice.content;
    if (notices) {
        const QPointer<SystemNotificationNotifier> alive(notices);
        const std::optional<SystemNotification> detail = co_await notices->api().fetchNotificationDetail(notice.id);
        // Without an answer, the content that came with the notice is used.
        if (detail) content = detail->content;
        // A notifier destroyed during the wait ends the call with neither file nor toast.
        if (!alive) co_return;
    }
    if (content.isEmpty()) {
        if (context) ToastUtils::showCenterToast(context, QStringLiteral("通知内容加载失败"));
        co_return;
    }
    // If the page has gone meanwhile there is no palette to ask, and the light look is used.
    const bool dark = context ? isDarkPalette(context->palette()) : false;
    const Outcome written = writeNotificationFile(notice.id, buildNotificationHtml(content, dark));
    // The path is worked out again from the same id, so it matches the file just written. A failed
    // write stops here, before the browser is asked.
    const bool opened = written.ok && QDesktopServices::openUrl(QUrl::fromLocalFile(notificationFilePath(notice.id)));
    if (!opened) {
        Log::w(QStringLiteral("桌面端打开通知详情失败: ") +
               (written.ok ? QStringLiteral("无法打开浏览器") : written.message));
        if (context) ToastUtils::showCenterToast(context, QStringLiteral("打开通知详情失败"));
    }
}

}  // namespace velora
