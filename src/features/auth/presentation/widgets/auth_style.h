#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace velora {

// Colours, metrics and fonts shared by the account pages and their dialogs.
// Sizes are logical pixels at a text scale of 1.
struct AuthStyle {
    static constexpr int maxContentWidth = 442;
    static constexpr int topStripHeight = 60;
    static constexpr int topStripDragInset = 50;
    static constexpr int fieldHeight = 46;
    static constexpr int buttonHeight = 46;

    static QColor blue() { return QColor(0x2F, 0x6B, 0xF6); }
    static QColor blueHover() { return QColor(0x25, 0x5B, 0xD9); }
    static QColor grey() { return QColor(0xBF, 0xC4, 0xCC); }
    static QColor text() { return QColor(0x1A, 0x1A, 0x1A); }
    static QColor secondaryText() { return QColor(0x73, 0x73, 0x73); }
    static QColor hint() { return QColor(0xA3, 0xA3, 0xA3); }
    static QColor error() { return QColor(0xE5, 0x39, 0x35); }
    static QColor green() { return QColor(0x2E, 0xB8, 0x5C); }
    static QColor fieldBackground() { return QColor(0xF4, 0xF5, 0xF7); }
    static QColor divider() { return QColor(0xE8, 0xE8, 0xE8); }
    static QColor page() { return Qt::white; }

    // The application's font families at `px` logical pixels times `scale`.
    static QFont font(int px, QFont::Weight weight = QFont::Normal, double scale = 1.0);
    // "#RRGGBB" for style sheets.
    static QString css(const QColor& color) { return color.name(QColor::HexRgb); }
};

}  // namespace velora
