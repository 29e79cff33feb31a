#pragma once

#include "shared/widgets/image_editor/image_adjust.h"
#include "shared/widgets/image_editor/image_geometry.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QImage>
#include <QList>

namespace velora {

// What the editor has done to the picture itself: turned, mirrored and cut
// it, and changed its colours.
struct ImageEdits {
    ImageGeometry geometry;
    ColourEdits colour;

    bool operator==(const ImageEdits&) const = default;
};

// One place in the editor's history: the layers (in the coordinates of the
// edited picture) and the edits of the picture.
struct EditorState {
    QList<PaintLayer> layers;
    ImageEdits edits;
};

// The edited picture at full size: the colour work on `source`, then the
// turn and the cut.
QImage renderEditedPicture(const QImage& source, const ImageEdits& edits);

// The colour work on the whole source picture.
QImage colourWork(const QImage& source, const ColourEdits& colour);

}  // namespace velora
