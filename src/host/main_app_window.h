#pragma once

#include "host/badge_channel.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace velora {

class Engine;
class UpdaterBridge;

// The host's side of the main window: the splash view over the window until
// the application asks "removeSplash", and the native channels of the main
// window's engine (desktop update when an updater exists, splash, clipboard,
// badge).
class MainAppWindow : public QObject {
public:
    static constexpr auto kSplashChannel = "com.velora/splash";
    static constexpr int kFadeMs = 300;

    // `setBadge` shows the launcher badge (the badge channel's effect).
    MainAppWindow(Engine& engine, UpdaterBridge* updaterBridge, BadgeChannel::SetBadge setBadge,
                  QObject* parent = nullptr);

    // Every secondary window created from now on gets the clipboard channel
    // (and no other native channel) before its entry runs.
    static void installSecondaryWindowChannels();

    QWidget* splashView() const { return splash_; }
    // Fades the splash out over 0.3 s and removes it; nothing when it is gone.
    void removeSplash();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSplash();

    QPointer<Engine> engine_;
    QPointer<QWidget> splash_;
};

}  // namespace velora
