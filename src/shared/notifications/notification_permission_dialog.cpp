/*
 * Draws a dimmed backdrop with a centred card over a window and turns the person's reaction into
 * one answer. The static ask() creates the widget and waits on the answered signal, while buttons,
 * clicks on the backdrop and Escape all go through finish(). The done_ flag lets the first answer
 * win, and the destructor emits a dismissal if none was given, so a waiting ask() hears of it when
 * the window is destroyed. An event filter on the window keeps backdrop and card in place as it is
 * resized.
 */
#include "shared/notifications/notification_permission_dialog.h"

#include "platform/async/signal_awaiter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// These are the values answered carries; ask() turns kDismissed into an empty optional, kLater
// into false and kOpenSettings into true.
constexpr int kDismissed = -1;
constexpr int kLater = 0;
constexpr int kOpenSettings = 1;
}  // namespace

// The window must not be null: it becomes the parent, gives the geometry and is watched for
// resizes. Colours are chosen once here, so a palette change while the card is open does not
// restyle it.
NotificationPermissionDialog::NotificationPermissionDialog(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("notificationPermissionDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // Lightness runs from 0 to 255, so a window background of 127 counts as dark and one of 128 as
    // light.
    dark_ = window->palette().color(QPalette::Window).lightness() < 128;

    const QString cardColor = dark_ ? QStringLiteral("#2C2C2E") : QStringLiteral("#FFFFFF");
    const QString titleColor = dark_ ? QStringLiteral("#F2F2F7") : QStringLiteral("#1A1A1A");
    const QString textColor = dark_ ? QStringLiteral("#AEAEB2") : QStringLiteral("#666666");
    const QString accent = dark_ ? QStringLiteral("#8E7CC3") : QStringLiteral("#6750A4");

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("permissionCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and rounded corners on the card itself; without it the
    // labels and buttons inside would take the rule too.
    card_->setStyleSheet(QStringLiteral("#permissionCard{background:%1;border-radius:14px;}").arg(cardColor));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("开启消息通知"), card_);
    title->setObjectName(QStringLiteral("permissionTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;color:%1;").arg(titleColor));
    auto* text = new QLabel(QStringLiteral("开启后才能接收消息提醒，并在任务栏图标显示未读数。"), card_);
    text->setObjectName(QStringLiteral("permissionText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(textColor));
    column->addWidget(title);
    column->addSpacing(10);
    column->addWidget(text);
    column->addSpacing(18);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    later_ = new QPushButton(QStringLiteral("稍后"), card_);
    later_->setObjectName(QStringLiteral("permissionLater"));
    later_->setCursor(Qt::PointingHandCursor);
    later_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                         "padding:8px 14px;font-size:14px;}")
                              .arg(accent));
    settings_ = new QPushButton(QStringLiteral("去设置"), card_);
    settings_->setObjectName(QStringLiteral("permissionSettings"));
    settings_->setCursor(Qt::PointingHandCursor);
    settings_->setDefault(true);
    settings_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:%1;color:white;border-radius:8px;"
                                            "padding:8px 16px;font-size:14px;font-weight:bold;}")
                                 .arg(accent));
    row->addWidget(later_);
    row->addWidget(settings_);
    column->addLayout(row);

    connect(later_, &QPushButton::clicked, this, [this] { finish(kLater); });
    connect(settings_, &QPushButton::clicked, this, [this] { finish(kOpenSettings); });
    // Placed last, because the card's height depends on the labels and buttons now in its layout.
    placeCard();
}

// Also runs when the window deletes its children, which is the case where done_ is still false.
// Setting the flag before emitting keeps a handler that reaches finish() from answering again.
NotificationPermissionDialog::~NotificationPermissionDialog() {
    if (parent()) parent()->removeEventFilter(this);
    if (!done_) {
        done_ = true;
        Q_EMIT answered(kDismissed);
    }
}

// Covers the whole window, then sizes and centres the card.
void NotificationPermissionDialog::placeCard() {
    setGeometry(parentWidget()->rect());
    // The card leaves 48 pixels beside it, within 200 to 320: a window 800 wide gives 320, one 300
    // wide gives 252, and one 220 wide gives 200.
    card_->setFixedWidth(std::min(kMaxWidth, std::max(200, width() - 48)));
    // The width is fixed first so that the height can follow the wrapped text.
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

// Hiding before the signal means openOver() no longer finds this card while handlers run. Deletion
// is deferred because the call comes from inside a button's signal or one of this widget's own
// event handlers.
void NotificationPermissionDialog::finish(int answer) {
    if (done_) return;
    done_ = true;
    hide();
    Q_EMIT answered(answer);
    deleteLater();
}

void NotificationPermissionDialog::mousePressEvent(QMouseEvent* event) {
    // A press on the card's labels or padding is not consumed there and travels up to this widget,
    // so the position has to be checked.
    if (!card_->geometry().contains(event->position().toPoint())) finish(kDismissed);
}

void NotificationPermissionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) finish(kDismissed);
}

void NotificationPermissionDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

// Only reacts to the resize and passes the event on, so the window still handles it itself.
bool NotificationPermissionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) placeCard();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<bool>> NotificationPermissionDialog::ask(QPointer<QWidget> context) {
    if (!context) co_return std::nullopt;
    // Parented to the top-level window rather than to the context, so the backdrop covers all of
    // it. The guarded pointer turns null if the window takes the card with it.
    QPointer<NotificationPermissionDialog> dialog = new NotificationPermissionDialog(context->window());
    dialog->show();
    dialog->raise();
    // Escape reaches keyPressEvent() only when the focus is on this widget or inside it.
    dialog->setFocus();
    const auto answer = co_await awaitSignal(dialog.data(), &NotificationPermissionDialog::answered);
    if (!answer || *answer == kDismissed) co_return std::nullopt;
    co_return *answer == kOpenSettings;
}

NotificationPermissionDialog* NotificationPermissionDialog::openOver(const QWidget* context) {
    if (!context) return nullptr;
    // The constructor makes each card a direct child of its window, so no deeper search is needed.
    // The visibility test skips a card that has been answered and is waiting for deletion.
    for (auto* d : context->window()->findChildren<NotificationPermissionDialog*>(Qt::FindDirectChildrenOnly))
        if (d->isVisible()) return d;
    return nullptr;
}

}  // namespace velora
