/*
 * Builds a popup menu with one item, shown by a custom view inside a QWidgetAction. That view
 * handles the mouse itself: a left release triggers the action, which opens the settings window,
 * and then closes the menu. The tab column owns the menu until closing deletes it, so the returned
 * pointer must not be kept beyond that without a guard.
 */
#include "shared/widgets/desktop_more_menu.h"

#include "shared/services/desktop_window_manager.h"
#include "shared/widgets/shell_assets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidgetAction>

namespace velora {

namespace {
constexpr int kMenuWidth = 150;
constexpr int kAbove = 100;

// A menu row that triggers its action when clicked.
class ItemView : public QWidget {
public:
    ItemView(QAction* action, QWidget* parent) : QWidget(parent), action_(action) { setCursor(Qt::PointingHandCursor); }

protected:
    // Accepting the press keeps it from going on to the menu, and the release then comes to this
    // view.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Letting go outside the row cancels the click.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        // Taken before the trigger, whose handlers may close and delete the menu and this view
        // with it; afterwards only this local pointer is used.
        QPointer<QMenu> menu = qobject_cast<QMenu*>(parentWidget());
        action_->trigger();
        if (menu) menu->close();
    }

private:
    QPointer<QAction> action_;
};

// The item's look: a settings glyph, a gap of 12 and the text, 48 high.
QWidget* itemView(QAction* action, QWidget* parent) {
    auto* view = new ItemView(action, parent);
    view->setObjectName(QStringLiteral("moreMenuSettings"));
    view->setFixedHeight(48);
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("#moreMenuSettings{background:transparent;border-radius:8px;}"
                                       "#moreMenuSettings:hover{background:rgba(0,0,0,13);}"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    auto* icon = new QLabel(view);
    icon->setFixedSize(20, 20);
    icon->setPixmap(assetPixmap(QStringLiteral("assets/icons/ui/settings.svg"), QSize(20, 20), view->devicePixelRatioF(),
                                QColor(0x44, 0x47, 0x4F)));
    row->addWidget(icon);
    row->addSpacing(12);
    auto* text = new QLabel(QStringLiteral("设置"), view);
    QFont f = text->font();
    f.setPixelSize(14);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("color:#1A1A1A;"));
    row->addWidget(text, 1);
    return view;
}
}  // namespace

QMenu* showDesktopMoreMenu(QWidget* tabColumn) {
    if (!tabColumn) return nullptr;
    initShellAssets();
    auto* menu = new QMenu(tabColumn);
    menu->setObjectName(QStringLiteral("desktopMoreMenu"));
    // Without this, each opening would leave another menu behind as a child of the column.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(kMenuWidth);
    menu->setStyleSheet(QStringLiteral("QMenu{background:white;border:1px solid #E0E0E0;border-radius:8px;padding:0;}"));
    auto* settings = new QWidgetAction(menu);
    settings->setText(QStringLiteral("设置"));
    settings->setDefaultWidget(itemView(settings, menu));
    // With the menu as context, the connection ends when the menu goes.
    QObject::connect(settings, &QAction::triggered, menu,
                     []() { DesktopWindowManager::instance().open(WindowType::settings); });
    menu->addAction(settings);
    // Left: the column's right edge; top: 100 above its bottom.
    const QPoint anchor = tabColumn->mapToGlobal(QPoint(tabColumn->width(), tabColumn->height() - kAbove));
    // A column 72 wide and 600 high gives its local point (72, 500). popup() returns at once, so
    // the caller gets a menu that is still open.
    menu->popup(anchor);
    return menu;
}

}  // namespace velora
