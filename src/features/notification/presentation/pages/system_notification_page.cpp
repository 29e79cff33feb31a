/*
 * Shows the notices as a column of cards that reads like a chat, with the newest at the bottom.
 * The page keeps one view for each condition in a stack, and apply() picks among them whenever the
 * notifier reports a change. For a filled list it goes through rebuild(), which replaces the cards
 * only when the notices or the look differ. Two scroll bar handlers share pinnedToBottom_ to hold
 * the view at the newest card until the user scrolls up. A click on a plain card travels as a
 * signal to the page, which opens the notice in the browser.
 */
#include "features/notification/presentation/pages/system_notification_page.h"

#include "features/notification/presentation/pages/article_notification_widget.h"
#include "features/notification/presentation/pages/notification_html.h"
#include "features/notification/presentation/pages/notification_page_parts.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "platform/async/next_frame.h"
#include "shared/update/windows_update_util.h"
#include "shared/widgets/shell_assets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {

// `card` at most 580 wide in the middle of a row.
QWidget* centred(QWidget* card, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    card->setMaximumWidth(SystemNotificationPage::kCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The card takes the width up to its limit; what is left goes evenly to both sides.
    layout->addStretch(1);
    // In a row 1000 wide the card stops at 580, and the 420 left over make 210 on either side.
    // cards() relies on the card being the second item of this layout.
    layout->addWidget(card, 1000);
    layout->addStretch(1);
    return row;
}

}  // namespace

// A missing type is treated like an empty one and gets no icon.
QString noticeIconPath(const std::optional<QString>& type) {
    const QString t = type.value_or(QString());
    if (t == QLatin1String("1")) return QStringLiteral("assets/icons/notification/notification-hi.svg");
    if (t == QLatin1String("4")) return QStringLiteral("assets/icons/notification/notification-version.svg");
    if (t == QLatin1String("2") || t == QLatin1String("3"))
        return QStringLiteral("assets/icons/notification/notification-system.svg");
    return {};
}

// The colours are fixed here from `dark`. A card does not follow a later change of palette;
// rebuild() makes new cards for that.
NotificationCard::NotificationCard(const SystemNotification& notice, bool dark, QWidget* parent)
    : QFrame(parent), notice_(notice) {
    setObjectName(QStringLiteral("noticeCard"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#noticeCard{background:%1;border-radius:12px;}")
                      .arg(dark ? QStringLiteral("#1E1E1E") : QStringLiteral("white")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("noticeIcon"));
    icon->setFixedSize(40, 40);
    const QString iconPath = noticeIconPath(notice.type);
    icon->setProperty("iconPath", iconPath);
    // Without an icon the label stays as an empty 40 by 40 square, so the titles of all plain
    // cards start at the same place.
    if (!iconPath.isEmpty()) icon->setPixmap(assetPixmap(iconPath, QSize(40, 40), 2.0));
    auto* title = new QLabel(notice.title, this);
    title->setObjectName(QStringLiteral("noticeCardTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size:15px;font-weight:500;color:%1;")
                             .arg(dark ? QStringLiteral("#E0E0E0") : QStringLiteral("#1A1A1A")));
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addSpacing(10);
    auto* time = new QLabel(noticeTime(notice), this);
    time->setObjectName(QStringLiteral("noticeCardTime"));
    time->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:12px;"));
    column->addWidget(time);
    // A notice without a type compares unequal here, so update_ stays null for it, as it does for
    // the other types.
    if (notice.type == QLatin1String("4")) {
        column->addSpacing(12);
        update_ = new QToolButton(this);
        update_->setObjectName(QStringLiteral("noticeUpdate"));
        update_->setAutoRaise(true);
        update_->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0;}"));
        update_->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/notification/notification-go.svg"),
                                           QSize(96, 28), 2.0)));
        update_->setIconSize(QSize(96, 28));
        update_->setFixedSize(96, 28);
        update_->setCursor(Qt::PointingHandCursor);
        // The button takes the mouse events of its own clicks, so pressing it does not also open
        // the notice through mouseReleaseEvent().
        connect(update_, &QToolButton::clicked, this, [this]() { WindowsUpdateUtil::checkAndPrompt(this); });
        column->addWidget(update_, 0, Qt::AlignLeft);
    }
}

// The position is checked at release, so a press that is dragged off the card and let go outside
// opens nothing.
void NotificationCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(notice_);
}

SystemNotificationPage::SystemNotificationPage(SystemNotificationNotifier* notices, QWidget* parent) : QWidget(parent) {
    initShellAssets();
    setObjectName(QStringLiteral("systemNotificationPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(noticeAppBar(this, QStringLiteral("系统通知"), nullptr));

    body_ = new QStackedWidget(this);
    loading_ = noticeSpinnerView(body_);
    const QPointer<SystemNotificationPage> self(this);
    // The callback reads notices_ at the click, so it may be made here although notices_ is set
    // further down. A weak pointer to the page covers the case that the page is gone.
    error_ = new NoticeErrorView(
        [self]() {
            if (self && self->notices_) self->notices_->loadNotifications();
        },
        body_);
    empty_ = new QWidget(body_);
    empty_->setObjectName(QStringLiteral("noticeEmpty"));
    {
        auto* emptyColumn = new QVBoxLayout(empty_);
        emptyColumn->addStretch();
        auto* bell = new QLabel(empty_);
        bell->setPixmap(
            assetPixmap(QStringLiteral("assets/icons/ui/bell.svg"), QSize(48, 48), 2.0, QColor(0xBD, 0xBD, 0xBD)));
        emptyColumn->addWidget(bell, 0, Qt::AlignCenter);
        auto* text = new QLabel(QStringLiteral("暂无系统通知"), empty_);
        text->setObjectName(QStringLiteral("noticeEmptyText"));
        text->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:14px;"));
        emptyColumn->addWidget(text, 0, Qt::AlignCenter);
        emptyColumn->addStretch();
    }
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("noticeList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The host is stretched to the height of the viewport, which gives the stretch item in
    // rebuild() room to push a few cards down to the bottom.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    listHost_ = new QWidget;
    listHost_->setObjectName(QStringLiteral("noticeListHost"));
    listColumn_ = new QVBoxLayout(listHost_);
    listColumn_->setContentsMargins(16, 12, 16, 12);
    listColumn_->setSpacing(17);
    scroll_->setWidget(listHost_);
    // The newest card sits at the bottom, so the list grows upwards from there.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        // The range grows after new cards are laid out, so this is the moment when the bottom is
        // known. With the user scrolled up, the position is left alone.
        if (pinnedToBottom_) scroll_->verticalScrollBar()->setValue(max);
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // With a maximum of 900, a value of 900 keeps the pin and 700 releases it. Growth of the
        // range alone does not change the value, so it does not release the pin before the handler
        // above has run.
        pinnedToBottom_ = value >= scroll_->verticalScrollBar()->maximum();
    });
    for (QWidget* view : {loading_, static_cast<QWidget*>(error_), empty_, static_cast<QWidget*>(scroll_)})
        body_->addWidget(view);
    column->addWidget(body_, 1);

    // Connected only after the views exist, since apply() uses them at once. With no notifier the
    // stack stays on its first view, the spinner.
    notices_ = notices;
    if (notices) {
        connect(notices, &NotifierBase::changed, this, [this]() {
            if (notices_) apply(notices_->state());
        });
        // The signal tells of later changes; the state that is already there has to be applied by
        // hand.
        apply(notices->state());
    }
    afterNextFrame(this, [self]() {
        if (self && self->notices_) self->notices_->markAllAsRead();
    });
}

QWidget* SystemNotificationPage::shownView() const { return body_->currentWidget(); }

QList<QWidget*> SystemNotificationPage::cards() const {
    QList<QWidget*> out;
    // The stretch at the top of the column has no widget and is passed over. In a row, item 0 is
    // the left stretch and item 1 the card.
    for (int i = 0; i < listColumn_->count(); ++i)
        if (QWidget* row = listColumn_->itemAt(i)->widget())
            if (row->layout() && row->layout()->count() > 1) out << row->layout()->itemAt(1)->widget();
    return out;
}

// The order decides what wins: loading hides an error, and an error hides notices that are still
// in the state.
void SystemNotificationPage::apply(const SystemNotificationState& state) {
    if (state.isLoading) {
        body_->setCurrentWidget(loading_);
    } else if (state.error) {
        error_->setError(*state.error);
        body_->setCurrentWidget(error_);
    } else if (state.notifications.isEmpty()) {
        body_->setCurrentWidget(empty_);
    } else {
        rebuild(state.notifications);
        body_->setCurrentWidget(scroll_);
    }
}

void SystemNotificationPage::rebuild(const QList<SystemNotification>& notices) {
    const bool dark = isDarkPalette(palette());
    // A change of the unread count alone ends here, so marking notices as read neither replaces
    // cards nor moves the scroll position.
    if (built_ && notices == shown_ && dark == shownDark_) return;
    built_ = true;
    shown_ = notices;
    shownDark_ = dark;
    // takeAt() hands over the layout item, which is deleted at once. The row goes through
    // deleteLater(), because the change may have started in a handler of one of its own cards; the
    // card goes with its row.
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    listColumn_->addStretch(1);
    // Oldest at the top, the newest at the bottom.
    for (const SystemNotification& notice : notices) {
        QWidget* card = nullptr;
        if (notice.type == QLatin1String("article")) {
            card = new ArticleNotificationWidget(notice, dark);
        } else {
            // Made without a parent; the layout of the row that centred() builds adopts it.
            auto* plain = new NotificationCard(notice, dark);
            const QPointer<SystemNotificationPage> self(this);
            connect(plain, &NotificationCard::openRequested, this, [self](const SystemNotification& n) {
                // The page, not the card, is passed as the context, so a toast can still appear
                // when a rebuild has removed the card during the wait.
                if (self) openNoticeInBrowser(QPointer<QWidget>(self.data()), self->notices_.data(), n);
            });
            card = plain;
        }
        listColumn_->addWidget(centred(card, listHost_));
    }
    // A new set of cards starts at the bottom even if the user had scrolled up; the scroll itself
    // happens when the new layout changes the range.
    pinnedToBottom_ = true;
}

}  // namespace velora
