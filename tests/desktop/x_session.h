#pragma once

#include <QString>

namespace velora::test {

// An X server of this test process with a window manager on it: Xvfb on a
// display it picks itself (1920 × 1080) and openbox. Started before the
// QApplication, which then runs on the xcb platform; stopped at exit.
class XSession {
public:
    // Starts both and points DISPLAY and QT_QPA_PLATFORM at them. False,
    // with the reason, when a program is missing or does not come up.
    static bool start();
    static void stop();
    static bool running();
    // Whether start() failed only because a program is not installed.
    static bool programsMissing();
    static const QString& reason();
};

}  // namespace velora::test
