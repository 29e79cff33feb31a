#pragma once

#include "shared/preferences/chat_background_provider.h"

#include <QImage>
#include <QWidget>

namespace velora {

class ProviderContainer;

// The user's chat background filling the widget: white, a preset picture or
// the custom image, scaled to cover and centred. It follows the background
// of `container` (white without one).
class ChatBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackgroundView(ProviderContainer* container, QWidget* parent = nullptr);

    // The background shown now: its kind and whether a picture was loaded.
    const ChatBackgroundState& background() const { return background_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // One of the preset pictures (not white, not the user's own image).
    bool isPresetPicture() const { return preset_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // After every change of the background; the widget repaints afterwards.
    virtual void backgroundChanged() {}

private:
    void showBackground(const ChatBackgroundState& state);

    ChatBackgroundState background_;
    QImage picture_;
    bool preset_ = false;
};

}  // namespace velora
