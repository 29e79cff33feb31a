#pragma once

#include "shared/widgets/image_editor/image_adjust.h"

#include <QList>
#include <QString>

namespace velora {

// One filter of the filter tool: a name shown under its preview and the
// colour matrix it applies.
struct FilterPreset {
    QString name;
    ColorMatrix matrix;
};

// The filters in the order the tool offers them (after "无滤镜").
const QList<FilterPreset>& filterPresets();

}  // namespace velora
