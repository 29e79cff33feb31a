/*
 * Builds the loose widgets a page's header needs, plus a tappable frame, and leaves it to the page
 * to place them. titleBar comes first, because refreshButton puts its button into the trailing
 * layout that titleBar returns. Clicks and F5 both end in one coroutine that uses the button's
 * enabled state as its busy flag.
 */
#include "features/profile/presentation/pages/invite_code_parts.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace velora::InviteCodeParts {

namespace {
// Both parameters are taken by value so that they live in the coroutine's frame across the wait.
// The enabled test is needed for F5, which does not pass through the button: a start during a
// pending run returns at once and is dropped, not queued.
QCoro::Task<> runRefresh(QPointer<QPushButton> button, std::function<QCoro::Task<>()> run) {
    if (!button || !button->isEnabled()) co_return;
    button->setEnabled(false);
    auto task = run();
    co_await task;
    // The button can be destroyed during the wait, which leaves the QPointer null.
    if (button) button->setEnabled(true);
}
}  // namespace

QLabel* plainLabel(QWidget* parent, const QString& name, const QString& text, const QString& style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

TitleBar titleBar(QWidget* page, const QString& prefix, const QString& title) {
    TitleBar out;
    out.bar = new QWidget(page);
    out.bar->setObjectName(prefix + QStringLiteral("Bar"));
    out.bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(out.bar);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(8);
    out.leading = new QPushButton(QStringLiteral("‹"), out.bar);
    out.leading->setObjectName(prefix + QStringLiteral("Back"));
    out.leading->setToolTip(QStringLiteral("返回"));
    out.leading->setFixedSize(32, 32);
    out.leading->setCursor(Qt::PointingHandCursor);
    out.leading->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:24px;color:#1A1A1A;}"));
    row->addWidget(out.leading);
    out.title = plainLabel(out.bar, prefix + QStringLiteral("Title"), title,
                           QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    out.title->setAlignment(Qt::AlignCenter);
    row->addWidget(out.title, 1);
    out.trailing = new QHBoxLayout;
    out.trailing->setSpacing(12);
    row->addLayout(out.trailing);
    return out;
}

QPushButton* refreshButton(QWidget* page, const TitleBar& bar, std::function<QCoro::Task<>()> run) {
    auto* button = new QPushButton(QStringLiteral("刷新"), bar.bar);
    // Relies on titleBar naming the bar prefix + "Bar": cutting three characters turns
    // "inviteCodesBar" into "inviteCodes", which gives "inviteCodesRefresh".
    button->setObjectName(bar.bar->objectName().chopped(3) + QStringLiteral("Refresh"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#0093FF;"
                                         "font-size:14px;}QPushButton:disabled{color:#A0A0A0;}"));
    bar.trailing->addWidget(button);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    const auto start = [button, run] { runRefresh(button, run); };
    QObject::connect(button, &QPushButton::clicked, page, start);
    QObject::connect(shortcut, &QShortcut::activated, page, start);
    return button;
}

void TapFrame::mousePressEvent(QMouseEvent* event) {
    // Every press overwrites the flag, so pressing the right button while the left is held cancels
    // the tap.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Runs last, after the press state is cleared, since the callback may navigate away.
    if (tap && onTap) onTap();
}

}  // namespace velora::InviteCodeParts
