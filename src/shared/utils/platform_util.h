#pragma once

#include <QObject>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace velora {

// Screen information and window sizes designed for a 1920 × 1080 screen.
class PlatformUtil {
public:
    using ScreenReader = std::function<std::optional<QSize>()>;

    static std::optional<QSize> screenSize();
    // Reads the primary screen and starts listening to screen changes.
    static void initScreenInfo();
    // A screen event: re-reads the size and tells the listeners when it changed.
    static void refreshScreenSize();

    // Scales per axis; never larger than the screen less 80, never smaller
    // than the minimum (itself capped at the screen less 80).
    static QSize scaledSize(int designWidth, int designHeight, int minWidth = 0, int minHeight = 0);

    // Returns a token for removal. A callback added twice is called twice.
    static int addScreenChangedListener(std::function<void()> callback);
    static void removeScreenChangedListener(int token);

    // Tests inject the screen here (nullptr restores the real one).
    static void setScreenReader(ScreenReader reader);
    static void resetForTest();
};

// The user's public account number from the profile's custom fields.
class MyUtil {
public:
    static QString getVeloraId(const QVariantMap& customInfo);
    static QString getMaskedVeloraId(const QVariantMap& customInfo, bool mask);
};

class AppLifecycleUtil {
public:
    enum class State { Resumed, Inactive, Hidden, Paused, Detached };
    static void updateState(State state);
    static bool isForeground();
    static State state();
};

}  // namespace velora
