/*
 * Lays out a button, a stretching label and a right-hand widget in one row, with both end widgets
 * sharing a width. A click looks up the router at that moment, so the bar can be built before it
 * is placed in a page.
 */
#include "shared/widgets/page_title_bar.h"

#include "platform/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velora {

PageTitleBar::PageTitleBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageTitleBar"));
    setFixedHeight(52);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 0, 12, 0);
    back_ = new QPushButton(QStringLiteral("‹"), this);
    back_->setObjectName(QStringLiteral("pageBack"));
    back_->setFixedSize(32, 32);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;font-size:26px;color:#1A1A1A;}"));
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    // Markup in a title is shown as typed, not rendered.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    trailing_ = new QWidget(this);
    trailing_->setFixedSize(32, 32);
    row_->addWidget(back_);
    row_->addWidget(title_, 1);
    row_->addWidget(trailing_);
    connect(back_, &QPushButton::clicked, this, [this] {
        // With no router above the bar, or nothing to pop, the click does nothing.
        if (Router* router = Router::of(this); router && router->canPop()) router->pop();
    });
}

// A second call deletes the action placed by the first.
void PageTitleBar::setTrailing(QWidget* action) {
    // The back arrow and the right slot stay equally wide so the title stays centred.
    const int width = std::max(32, action->sizeHint().width());
    // A hint of 60 makes both ends 60 wide; a hint of 20 leaves them at 32.
    back_->setFixedWidth(width);
    row_->replaceWidget(trailing_, action);
    delete trailing_;
    trailing_ = action;
    trailing_->setFixedWidth(width);
}

}  // namespace velora
