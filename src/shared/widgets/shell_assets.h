#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

namespace velora {

// Registers the shell's embedded pictures (tab icons, title-bar pin, chat
// backgrounds, small glyphs). Safe to call more than once; needed where the
// module is linked statically (tests).
void initShellAssets();

// The resource path of an asset named by its path in the repository ("assets/icons/x.svg"
// → ":/assets/icons/x.svg").
QString assetResource(const QString& assetPath);

// An asset drawn at `size` logical pixels for the device pixel ratio `dpr`.
// SVGs are rendered, bitmaps scaled smoothly; with `tint` every painted
// pixel takes that colour (for the one-colour glyphs). A null pixmap when the
// asset is missing.
QPixmap assetPixmap(const QString& assetPath, const QSize& size, qreal dpr = 1.0,
                    std::optional<QColor> tint = std::nullopt);

}  // namespace velora
