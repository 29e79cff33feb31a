/*
 * Builds the account pages' font, rounding the scaled size (15 at 1.5 gives 23) and keeping it at
 * least 1 pixel.
 */
#include "features/auth/presentation/widgets/auth_style.h"

#include "core/theme/app_theme.h"

#include <cmath>

namespace velora {

QFont AuthStyle::font(int px, QFont::Weight weight, double scale) {
    QFont f;
    f.setFamilies(AppTheme::lightTheme().fontFamilies);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
    f.setWeight(weight);
    return f;
}

}  // namespace velora
