/*
 * Feeds typing into the global search and builds the app bar that holds the field. Each text
 * change drops the pending timer, then either clears the search at once or arms a new timer that
 * starts it. Results do not come back here: they land in the search notifier's state, which the
 * SearchOverlayHost made in build() watches. The focus controller gets the field through attach()
 * and gives it up through release(), paired when the controller changes or the bar goes.
 */
#include "features/search/presentation/widgets/desktop_search_bar.h"

#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "platform/state/provider_container.h"
#include "shared/services/search_focus_controller.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace velora {

namespace {

QIcon searchIcon() {
    QPixmap pixmap(32, 32);
    // A new QPixmap holds undefined pixels, so it is cleared before drawing. The circle has its
    // centre at 13.5 and a radius of 7.5, so its lower right rim lies near 18.8, where the handle
    // starts at 19.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 3));
    p.drawEllipse(QRectF(6, 6, 15, 15));
    p.drawLine(QPointF(19, 19), QPointF(26, 26));
    return QIcon(pixmap);
}

}  // namespace

DesktopSearchBar::DesktopSearchBar(ProviderContainer& container, SearchFocusController* controller, QWidget* parent)
    : QWidget(parent), container_(container), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("desktopSearchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    field_->setPlaceholderText(QStringLiteral("搜索"));
    field_->setClearButtonEnabled(true);  // shown only while there is text
    field_->addAction(searchIcon(), QLineEdit::LeadingPosition);
    field_->setFixedHeight(32);
    field_->setStyleSheet(QStringLiteral(
        "QLineEdit{background:#F2F3F5;border:none;border-radius:6px;padding:0 6px;font-size:13px;}"));
    connect(field_, &QLineEdit::textChanged, this, &DesktopSearchBar::onTextChanged);
    setController(controller);
}

// Runs before the QWidget base deletes field_, so the controller still gets a live pointer.
// controller_ is null here if the controller went first.
DesktopSearchBar::~DesktopSearchBar() {
    pause_.cancel();
    if (controller_) controller_->release(field_);
}

// The same controller again is a no-op. Otherwise the old one releases the field before the new
// one attaches it.
void DesktopSearchBar::setController(SearchFocusController* controller) {
    if (controller == controller_) return;
    if (controller_) controller_->release(field_);
    controller_ = controller;
    if (controller_) controller_->attach(field_);
}

void DesktopSearchBar::onTextChanged(const QString& text) {
    pause_.cancel();
    if (text.trimmed().isEmpty()) {
        container_.read(searchProvider)->clearSearch();
        return;
    }
    // Typing "a", "ab", "abc" with less than 300 ms between them searches once, for "abc". The
    // text is captured by value, as the parameter is gone when the timer fires.
    pause_ = Clock::instance().singleShot(kPause, this, [this, text] {
        container_.read(searchProvider)->search(text);  // stores its own results
    });
}

ListColumnAppBar ListColumnAppBar::build(ProviderContainer& container, SearchFocusController* controller, QWidget* page,
                                         const QString& name, const QString& title, const QString& buttonTip,
                                         const QIcon& buttonIcon, bool panelOnlyWithHits) {
    ListColumnAppBar out;
    out.bar = new QWidget(page);
    out.bar->setObjectName(name + QStringLiteral("AppBar"));
    out.bar->setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(out.bar);
    row->setContentsMargins(16, 0, 8, 0);
    auto* label = new QLabel(title, out.bar);
    label->setObjectName(name + QStringLiteral("Title"));
    label->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:#1A1A1A;"));
    row->addWidget(label);
    row->addSpacing(12);
    out.search = new DesktopSearchBar(container, controller, out.bar);
    row->addWidget(out.search, 1);
    // The whole search bar is the anchor; its layout has no margins, so the panel lines up with
    // the field's left edge.
    out.overlay = new SearchOverlayHost(container, out.search, page, panelOnlyWithHits);
    out.button = new QToolButton(out.bar);
    out.button->setObjectName(name + QStringLiteral("AddButton"));
    out.button->setToolTip(buttonTip);
    out.button->setAutoRaise(true);
    out.button->setIcon(buttonIcon);
    out.button->setIconSize(QSize(20, 20));
    out.button->setCursor(Qt::PointingHandCursor);
    row->addWidget(out.button);
    return out;
}

}  // namespace velora
