#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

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
    static ThemeData lightTheme();
    static ThemeData darkTheme();
    // Applies a theme to a window's root widget (every window runs the light one).
    static void apply(QWidget* root, const ThemeData& theme);
    // The application-wide font family list and palette.
    static void applyToApplication(QApplication* app);
};

}  // namespace velora
