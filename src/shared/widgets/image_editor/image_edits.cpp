/*
 * Renders edits onto a source picture: colour work runs on the uncropped source, whose longer side
 * is passed along, and geometry comes last.
 */
#include "shared/widgets/image_editor/image_edits.h"

#include <algorithm>

namespace velora {

QImage colourWork(const QImage& source, const ColourEdits& colour) {
    return applyColourEdits(source, colour, std::max(source.width(), source.height()));
}

QImage renderEditedPicture(const QImage& source, const ImageEdits& edits) {
    return applyGeometry(colourWork(source, edits.colour), edits.geometry);
}

}  // namespace velora
