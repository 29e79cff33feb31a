#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>

class QScrollArea;

namespace velora {

class ProviderContainer;

// Labels of a settings pane whose fonts follow the window's text scale (the
// font-size holder of the pane's container).
class ScaledLabels {
public:
    // A label of `px` design pixels, added to the set.
    QLabel* add(const QString& text, int px, bool bold = false, QWidget* parent = nullptr);
    void add(QLabel* label, int px, bool bold = false);
    // Re-applies every label's font at `scale`.
    void apply(double scale);
    double scale() const { return scale_; }

    static QFont fontAt(int px, bool bold, double scale);

private:
    struct Entry {
        QPointer<QLabel> label;
        int px;
        bool bold;
    };
    QList<Entry> entries_;
    double scale_ = 1.0;
};

// The width of a settings pane's card.
inline constexpr int kSettingsCardWidth = 510;
// `content`, kSettingsCardWidth wide, centred at the top of a scrollable area
// whose own background lets the page's show through.
QScrollArea* centredInScrollArea(QWidget* content);

// The window's text scale as its container holds it; 1.0 without one.
double windowTextScale(ProviderContainer* container);

}  // namespace velora
