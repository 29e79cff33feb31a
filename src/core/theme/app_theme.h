#pragma once

#include <QColor>
#include <QRgb>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace velora {

struct ThemeData {
    bool dark = false;
    QStringList fontFamilies;
    QColor brand;
    QColor selection;
    QColor pageBackground;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor error;
    QColor surface;
    QColor onSurface;
    QColor outline;
    QColor divider;
    QColor danger;
    QPalette palette() const;
    QString styleSheet() const;
};

class AppTheme {
public:
    // The client's font families, first choice first (the start's first window
    // uses them before the client's libraries are loaded).
    static QStringList fontFamilies() {
        return {QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                QStringLiteral("Noto Color Emoji")};
    }
    static ThemeData lightTheme();
    static ThemeData darkTheme();
    // Applies a theme to a window's root widget (every window runs the light one).
    static void apply(QWidget* root, const ThemeData& theme);
    // The application-wide font family list, palette and look of Qt's own
    // controls: thin scroll bars without arrow buttons whose thumb shows on
    // light and dark backgrounds, and buttons without a focus rectangle.
    static void applyToApplication(QApplication* app);
    // The style sheet of the application's scroll bars.
    static QString scrollBarStyleSheet();
    // The accent blue of selections, links, mentions and primary buttons.
    static constexpr QRgb accent = 0xFF3D8FEDu;
};

}  // namespace velora
