#pragma once

#include "core/theme/app_theme.h"
#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextCharFormat>

#include <optional>

class QPainter;

namespace velora {

// Colours the message views share.
namespace BubbleColors {
inline const QColor ownBubble{QColor::fromRgba(AppTheme::accent)};  // accent blue of own messages
inline const QColor peerBubble{0xEE, 0xEE, 0xEE};    // light grey of others' messages
inline const QColor secondaryText{0x99, 0x99, 0x99}; // grey of lines and counts
inline const QColor lightIcon{0xBD, 0xBD, 0xBD};     // light grey of small icons
inline const QColor error{0xE5, 0x39, 0x35};         // the failure mark
inline const QColor link{0x67, 0x50, 0xA4};          // purple of inline actions
inline const QColor highlight{0xFF, 0xCC, 0x80};     // light orange of a highlighted row
inline const QColor cardBorder{0xE0, 0xE0, 0xE0};
}  // namespace BubbleColors

// Asset names of the message icons (embedded under these paths).
namespace MessageIcons {
inline const QString audio = QStringLiteral("assets/icons/msg-audio.svg");
inline const QString checks = QStringLiteral("assets/icons/message/checks.svg");
inline const QString error = QStringLiteral("assets/icons/message/error.svg");
inline const QString help = QStringLiteral("assets/icons/message/help.svg");
inline const QString cancel = QStringLiteral("assets/icons/message/cancel.svg");
inline const QString forward = QStringLiteral("assets/icons/message/forward.svg");
inline const QString brokenImage = QStringLiteral("assets/icons/message/broken_image.svg");
inline const QString camera = QStringLiteral("assets/icons/message/camera.svg");
inline const QString play = QStringLiteral("assets/icons/message/play.svg");
inline const QString download = QStringLiteral("assets/icons/message/download.svg");
inline const QString file = QStringLiteral("assets/icons/message/file.svg");
inline const QString callVoice = QStringLiteral("assets/icons/message/call_voice.svg");
inline const QString callVideo = QStringLiteral("assets/icons/message/call_video.svg");
}  // namespace MessageIcons

// Registers the embedded message icons; safe to call more than once.
void initMessageIcons();
// A message icon in one colour, `size` logical pixels, for `dpr`; equal
// arguments answer the same shared pixmap while the pixmap cache keeps it.
QPixmap messageIcon(const QString& asset, const QSize& size, const QColor& color, qreal dpr = 1.0);

// The outline of a message bubble: corners rounded by `radius` except the
// bottom corner on the sender's side (bottom right for own messages, bottom
// left for others'), which is square.
QPainterPath bubblePath(const QRectF& rect, bool own, qreal radius = 8);
// Fills a bubble in its side's colour.
void paintBubble(QPainter& painter, const QRectF& rect, bool own);

// The centred system-line pill: white at 70 % with 4-point corners.
void paintPill(QPainter& painter, const QRectF& rect);

// A turning arc of `stroke` width, turned `angle` degrees.
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke, int angle);

// A progress ring: a faint full circle and an arc for `percent` (0 to 100);
// without a percentage (none or negative) a quarter arc turned by `angle`.
void paintProgressRing(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke,
                       std::optional<double> percent, int angle = 0);

// A run of bubble text: the theme's families at `pixelSize`, `weight` and `colour`.
QTextCharFormat bubbleTextFormat(int pixelSize, int weight, const QColor& colour);
// A bubble text's pixel size at the window's text scale.
int scaledBubblePx(int pixelSize, double scale);

}  // namespace velora
