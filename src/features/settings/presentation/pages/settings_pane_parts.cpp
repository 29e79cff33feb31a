#include "features/settings/presentation/pages/settings_pane_parts.h"

#include "features/settings/presentation/providers/font_size_provider.h"
#include "platform/state/provider_container.h"

#include <cmath>

namespace velora {

QFont ScaledLabels::fontAt(int px, bool bold, double scale) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
    font.setBold(bold);
    return font;
}

QLabel* ScaledLabels::add(const QString& text, int px, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    add(label, px, bold);
    return label;
}

void ScaledLabels::add(QLabel* label, int px, bool bold) {
    label->setFont(fontAt(px, bold, scale_));
    entries_.append({label, px, bold});
}

void ScaledLabels::apply(double scale) {
    scale_ = scale;
    for (const Entry& e : entries_)
        if (e.label) e.label->setFont(fontAt(e.px, e.bold, scale));
}

double windowTextScale(ProviderContainer* container) {
    return container ? container->read(fontSizeProvider)->state() : FontSizeNotifier::kDefaultScale;
}

}  // namespace velora
