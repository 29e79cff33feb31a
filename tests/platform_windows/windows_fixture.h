#pragma once

#include "shared/services/global_audio_player.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/ui_turn.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/platform_util.h"

#include <gtest/gtest.h>

#include <QCoroTask>

namespace velora::test {

// A window entry's finished answer.
inline QCoro::Task<bool> entryResult(bool ok) { co_return ok; }

// Lets a few turns of the UI event loop pass (queued calls and set-ups run).
inline void settle(int turns = 4) {
    for (int i = 0; i < turns; ++i) QCoro::waitFor(nextUiTurn());
}

// Every test starts with no windows, no registry and no entries.
class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

private:
    static void reset() {
        MultiWindow::instance().resetForTest();
        DesktopWindowManager::instance().resetForTest();
        GlobalAudioPlayer::secondaryWindowCreated = false;
        PlatformUtil::setScreenReader(nullptr);
        PlatformUtil::resetForTest();
    }
};

}  // namespace velora::test
