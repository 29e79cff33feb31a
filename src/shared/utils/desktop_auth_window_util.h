#pragma once

#include <QSize>

#include <QCoroTask>

namespace velora {

// Turns the main window into the small sign-in window and shows it again.
class DesktopAuthWindowUtil {
public:
    // 400 × 600 scaled to the screen, at least 380 × 560; computed at first use.
    static QSize windowSize();
    // 380 × 560, not scaled.
    static QSize minimumSize();

    // Background, not maximised, the sign-in minimum size and size, centred.
    // Failures are logged; the call always completes.
    static QCoro::Task<> prepareForAuthNavigation();
    // Shows and focuses the main window, then sets its background after the
    // next frame. Failures are logged; the call always completes.
    static QCoro::Task<> restoreAfterAuthNavigation();
};

}  // namespace velora
