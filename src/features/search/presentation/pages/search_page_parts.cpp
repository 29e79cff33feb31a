/*
 * Builds the small widgets that search pages share: a back button, a row arrow and a clickable
 * row. Both arrows come from one right-pointing picture, and each widget is created under the one
 * passed in.
 */
#include "features/search/presentation/pages/search_page_parts.h"

#include "platform/router/router.h"
#include "shared/widgets/shell_assets.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QTransform>

namespace velora {

namespace {
const QColor kGlyph(0x33, 0x33, 0x33);
}  // namespace

QToolButton* searchBackButton(QWidget* page) {
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("searchBack"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("返回"));
    back->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/ui/chevron_right.svg"), QSize(20, 20), 2.0, kGlyph)
                            .transformed(QTransform().rotate(180))));
    back->setIconSize(QSize(20, 20));
    back->setFixedSize(36, 36);
    back->setCursor(Qt::PointingHandCursor);
    // The page is the connection's context, so the handler cannot run once the page is destroyed.
    // Without a router, or with nothing to go back to, a click does nothing.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (Router* router = Router::of(page); router && router->canPop()) router->pop();
    });
    return back;
}

QLabel* rowChevron(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(assetPixmap(QStringLiteral("assets/icons/ui/chevron_right.svg"), QSize(16, 16),
                                 parent ? parent->devicePixelRatioF() : 1.0, QColor(0xBB, 0xBB, 0xBB)));
    label->setFixedSize(16, 16);
    return label;
}

TappableRow::TappableRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
}

void TappableRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and released outside does not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

}  // namespace velora
