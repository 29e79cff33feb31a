#pragma once

#include "features/settings/presentation/pages/settings_pane_parts.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace velora {

class FontSizeSlider;
class ProviderContainer;

// "字体大小": a preview of chat bubbles at the applied font scale and the
// stepped slider that changes it (FontSizeNotifier::setFontSize).
class FontSizePage : public QWidget {
    Q_OBJECT
public:
    explicit FontSizePage(ProviderContainer* container, QWidget* parent = nullptr);

    FontSizeSlider* slider() const { return slider_; }
    // The preview bubbles' text size in pixels (16 × the scale, with the
    // window's text scale on top).
    int previewPixelSize() const;
    QList<QLabel*> previewBubbles() const;

private:
    void applyScale(double scale);

    QPointer<ProviderContainer> container_;
    FontSizeSlider* slider_ = nullptr;
    QList<QPointer<QLabel>> bubbles_;
    ScaledLabels labels_;
};

}  // namespace velora
