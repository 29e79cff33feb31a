#pragma once

#include <QObject>
#include <QSize>

#include <algorithm>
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
    // The same rule on a screen of the given size (the start's first window
    // uses it before the client's libraries are loaded).
    static QSize scaledSizeOn(QSize screen, int designWidth, int designHeight, int minWidth = 0, int minHeight = 0) {
        const int maxW = screen.width() - 80;
        const int maxH = screen.height() - 80;
        const int w = static_cast<int>(static_cast<qint64>(designWidth) * screen.width() / 1920);
        const int h = static_cast<int>(static_cast<qint64>(designHeight) * screen.height() / 1080);
        return {std::clamp(w, std::min(minWidth, maxW), maxW), std::clamp(h, std::min(minHeight, maxH), maxH)};
    }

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
