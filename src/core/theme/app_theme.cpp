/*
 * Builds the light and dark colour sets and turns them into a Qt palette and style sheet. The
 * light set is the base, and the dark one is a copy with some colours replaced. AppTheme::apply
 * puts palette and sheet on one widget and what it contains, while applyToApplication sets the
 * light font and palette, the button style and the scroll bar rules for the whole program. The
 * scroll bar rules are in the application's sheet only, so a window themed with apply relies on
 * applyToApplication for them.
 */
#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QWidget>

namespace velora {

namespace {
// Written as "#AARRGGBB", which keeps the transparency: the selection colour becomes "#4d6750a4".
// The usual "#RRGGBB" form would make it solid.
QString hex(const QColor& c) { return c.name(QColor::HexArgb); }

// The platform's style without the focus rectangle around buttons (their
// hover and pressed looks show where the pointer is; the rectangle drew a
// black frame across the flat buttons of every page).
class AppStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The cast gives null for a null widget and for anything that is not a button, so those
        // still get their focus frame.
        if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget)) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};
}  // namespace

// Holds no theme colours, so one text serves both themes. The 4px radius is half the 8px bar and
// rounds the ends fully, the 28px minimum keeps the thumb large enough to grab in long lists, and
// the zero-sized line parts hide the arrow buttons.
QString AppTheme::scrollBarStyleSheet() {
    // A grey thumb with a light rim: seen on white pages and on the dark
    // media viewer alike.
    return QStringLiteral(
        "QScrollBar:vertical{background:transparent;width:8px;margin:0;border:none;}"
        "QScrollBar:horizontal{background:transparent;height:8px;margin:0;border:none;}"
        "QScrollBar::handle{background:rgba(110,110,110,150);border:1px solid rgba(255,255,255,110);"
        "border-radius:4px;}"
        "QScrollBar::handle:vertical{min-height:28px;}"
        "QScrollBar::handle:horizontal{min-width:28px;}"
        "QScrollBar::handle:hover,QScrollBar::handle:pressed{background:rgba(80,80,80,200);}"
        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}");
}

ThemeData AppTheme::lightTheme() {
    ThemeData t;
    t.fontFamilies = fontFamilies();
    t.brand = QColor(0xFF6750A4u);
    // fromRgba is needed here: the QColor constructor used for the other colours ignores the alpha
    // byte and makes them solid. 0x4D is 77 of 255, about 30 percent.
    t.selection = QColor::fromRgba(0x4D6750A4u);
    t.pageBackground = QColor(0xFFFAFAFAu);
    t.primary = QColor(0xFFF5F5F5u);
    t.onPrimary = Qt::white;
    t.secondary = QColor(0xFF625B71u);
    t.error = QColor(0xFFB3261Eu);
    t.surface = Qt::white;
    t.onSurface = QColor(0xFF212121u);
    t.outline = QColor(0xFFBDBDBDu);
    t.divider = QColor(0xFFEEEEEEu);
    t.danger = QColor(0xFFFF4757u);
    return t;
}

ThemeData AppTheme::darkTheme() {
    // What is not set below stays as in the light theme: fonts, brand, selection, secondary,
    // error, outline, divider and danger. A colour added to lightTheme() therefore shows in the
    // dark theme too until it is replaced here.
    ThemeData t = lightTheme();
    t.dark = true;
    t.pageBackground = QColor(0xFF121212u);
    t.surface = QColor(0xFF191919u);
    t.onSurface = QColor(0xFFE0E0E0u);
    t.primary = QColor(0xFFE0E0E0u);
    t.onPrimary = QColor(0xFF121212u);
    return t;
}

QPalette ThemeData::palette() const {
    // Without a colour group, setColor fills the active, inactive and disabled groups alike, so
    // these roles look the same in a disabled widget.
    QPalette p;
    p.setColor(QPalette::Window, pageBackground);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::ButtonText, brand);
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, onSurface);
    p.setColor(QPalette::PlaceholderText, outline);
    return p;
}

QString ThemeData::styleSheet() const {
    // The places are filled in argument order, %1 brand to %7 divider, and a number may appear
    // several times. Rules such as [variant="filled"] match dynamic properties; a property changed
    // after the widget was styled needs the style applied again to show.
    return QStringLiteral(
               "QPushButton[variant=\"filled\"]{background:%1;color:white;border:none;border-radius:8px;padding:14px 24px;}"
               "QPushButton[variant=\"outlined\"]{background:transparent;color:%1;border:1px solid %1;border-radius:8px;"
               "padding:14px 24px;}"
               "QPushButton[variant=\"text\"]{background:transparent;color:%1;border:none;padding:10px 16px;}"
               "QLineEdit{background:%2;border:2px solid transparent;border-radius:8px;padding:12px 14px;color:%3;"
               "selection-background-color:%4;}"
               "QLineEdit:focus{border:2px solid %1;}"
               "QLineEdit[error=\"true\"]{border:1px solid %5;}"
               "QFrame[card=\"true\"]{background:%6;border:1px solid %7;border-radius:12px;}")
        .arg(hex(brand), hex(QColor(0xFFF5F5F5u)), hex(onSurface), hex(selection), hex(error), hex(surface),
             hex(divider));
}

void AppTheme::apply(QWidget* root, const ThemeData& theme) {
    if (!root) return;
    root->setPalette(theme.palette());
    // A child widget does not paint its own background by default, so without this the page colour
    // in the palette could go unseen.
    root->setAutoFillBackground(true);
    root->setStyleSheet(theme.styleSheet());
}

void AppTheme::applyToApplication(QApplication* app) {
    const ThemeData t = lightTheme();
    QFont f = app->font();
    f.setFamilies(t.fontFamilies);
    app->setFont(f);
    app->setPalette(t.palette());
    // The property marks that the style is in place, so a second call refreshes font, palette and
    // sheet without creating another one. The application takes ownership of the style object.
    if (!app->property("veloraStyle").toBool()) {
        app->setStyle(new AppStyle);
        app->setProperty("veloraStyle", true);
    }
    // Replaces the application's whole sheet, so rules set there by other code before this call
    // are lost.
    app->setStyleSheet(scrollBarStyleSheet());
}

}  // namespace velora
