/*
 * Keeps a pane's label fonts in step with a text scale and wraps pane content in a scroll area.
 * ScaledLabels remembers each label's unscaled size and recomputes its font from that on every
 * apply. Labels are held weakly, so one deleted with its pane is passed over.
 */
#include "features/settings/presentation/pages/settings_pane_parts.h"

#include "shared/preferences/font_size_provider.h"
#include "platform/state/provider_container.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velora {

QFont ScaledLabels::fontAt(int px, bool bold, double scale) {
    QFont font;
    // Rounds to whole pixels and stays at 1 or above, since Qt rejects a pixel size of zero. 14 at
    // 1.1 is 15.4, which gives 15.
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
    // Starting from the stored size keeps rounding from piling up over repeated changes.
    for (const Entry& e : entries_)
        if (e.label) e.label->setFont(fontAt(e.px, e.bold, scale));
}

double windowTextScale(ProviderContainer* container) {
    return container ? container->read(fontSizeProvider)->state() : FontSizeNotifier::kDefaultScale;
}

QScrollArea* centredInScrollArea(QWidget* content) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 28, 20, 28);
    content->setFixedWidth(kSettingsCardWidth);
    layout->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch();
    area->setWidget(column);
    // The page's own background shows through.
    area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches auto-fill on for the widget it is given.
    column->setAutoFillBackground(false);
    return area;
}

}  // namespace velora
