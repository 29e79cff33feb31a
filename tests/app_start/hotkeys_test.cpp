/*
 * Tests how a shortcut configuration becomes system-wide key grabs and how a press runs its
 * action. RootHotKeys reads the configuration and works through GlobalHotKeys down to a fake
 * grabber that records the held chords; a press travels back up the same chain to a lambda that
 * appends to a list. Each test calls apply() first, then pauses, resumes or applies again. Both
 * apply() and resuming return the shortcuts that could not be set up.
 */
#include "app/root/root_hotkeys.h"
#include "platform/desktop/global_hotkeys.h"

#include <gtest/gtest.h>

#include <set>

using namespace velora;

namespace {

// A grabber that holds grabs like the X server: a chord listed in `takenByOthers`
// is refused, and only held chords can be pressed.
class FakeGrabber : public HotKeyGrabber {
public:
    // An empty optional means the grab succeeded; a string is the reason for the refusal, and a
    // refused chord is not added to the held ones.
    std::optional<QString> grab(const KeyChord& chord) override {
        ++grabCalls;
        for (const KeyChord& other : takenByOthers) {
            if (other == chord) return QStringLiteral("held by another client");
        }
        held.push_back(chord);
        return std::nullopt;
    }
    // Removes every equal entry, and does nothing for a chord that is not held.
    void release(const KeyChord& chord) override { std::erase(held, chord); }
    void setPressedHandler(PressedHandler handler) override { pressed = std::move(handler); }

    // The X server delivers a press only for a grab this client holds.
    void press(const KeyChord& chord) {
        if (std::find(held.begin(), held.end(), chord) != held.end() && pressed) pressed(chord);
    }

    std::vector<KeyChord> held;
    std::vector<KeyChord> takenByOthers;
    PressedHandler pressed;
    int grabCalls = 0;
};

struct HotKeysFixture : ::testing::Test {
    HotKeysFixture() {
        auto owned = std::make_unique<FakeGrabber>();
        // Taken before the move: GlobalHotKeys owns the fake from then on, so this pointer is
        // valid only while that object lives.
        grabber = owned.get();
        global = std::make_unique<GlobalHotKeys>(std::move(owned));
        HotKeyActions actions;
        actions.screenshot = [this] { ran.push_back(ShortcutType::screenshot); };
        actions.lock = [this] { ran.push_back(ShortcutType::lock); };
        actions.showHideWindow = [this] { ran.push_back(ShortcutType::showHideWindow); };
        root = std::make_unique<RootHotKeys>(*global, std::move(actions));
    }
    // Uses the enum value as an index, so the default list must keep the order of the enum. Both
    // dereferences need the default to have a key that converts to a chord.
    static KeyChord chordOf(ShortcutType type) {
        return *RootHotKeys::chordOf(*ShortcutConfig::defaultConfig().shortcuts.at(int(type)).hotKey);
    }

    FakeGrabber* grabber = nullptr;
    std::unique_ptr<GlobalHotKeys> global;
    // Declared after the object its constructor receives, so it is destroyed first.
    std::unique_ptr<RootHotKeys> root;
    std::vector<ShortcutType> ran;
};

TEST_F(HotKeysFixture, DefaultsAreGrabbedAndRunTheirActions) {
    // No configuration given means the defaults apply; an empty list means nothing was refused.
    EXPECT_TRUE(root->apply(std::nullopt).isEmpty());
    ASSERT_EQ(grabber->held.size(), 3u);
    const KeyChord lock = chordOf(ShortcutType::lock);
    EXPECT_EQ(lock.modifiers, unsigned(KeyChord::Control | KeyChord::Alt | KeyChord::Shift));
    grabber->press(lock);
    grabber->press(chordOf(ShortcutType::showHideWindow));
    EXPECT_EQ(ran, (std::vector<ShortcutType>{ShortcutType::lock, ShortcutType::showHideWindow}));
}

TEST_F(HotKeysFixture, PauseReleasesTheGrabsAndResumeTakesThemAgain) {
    root->apply(std::nullopt);
    root->setPaused(true);
    EXPECT_TRUE(grabber->held.empty());  // the settings window can record the same keys now
    EXPECT_TRUE(root->isPaused());
    // Even a press delivered while paused does nothing.
    grabber->pressed(chordOf(ShortcutType::lock));
    EXPECT_TRUE(ran.empty());

    // Resuming takes no configuration: the one applied before the pause is kept and its three
    // chords are grabbed again.
    EXPECT_TRUE(root->setPaused(false).isEmpty());
    EXPECT_EQ(grabber->held.size(), 3u);
    grabber->press(chordOf(ShortcutType::screenshot));
    EXPECT_EQ(ran, std::vector<ShortcutType>{ShortcutType::screenshot});
}

TEST_F(HotKeysFixture, GrabsRefusedByAnotherClientAreReported) {
    grabber->takenByOthers.push_back(chordOf(ShortcutType::screenshot));
    const QStringList refused = root->apply(std::nullopt);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().contains(QStringLiteral("截图")));
    // One refusal does not stop the others: three defaults less the screenshot leave two held.
    EXPECT_EQ(grabber->held.size(), 2u);

    // Taken by another client during a pause: resuming reports it, and a
    // later resume tries again once it is free.
    root->setPaused(true);
    // Assigning replaces the list, so the screenshot chord is free again and resuming reports one
    // refusal, not two.
    grabber->takenByOthers = {chordOf(ShortcutType::lock)};
    EXPECT_EQ(root->setPaused(false).size(), 1);
    grabber->takenByOthers.clear();
    root->setPaused(true);
    EXPECT_TRUE(root->setPaused(false).isEmpty());
    grabber->press(chordOf(ShortcutType::lock));
    EXPECT_EQ(ran, std::vector<ShortcutType>{ShortcutType::lock});
}

TEST_F(HotKeysFixture, NewConfigurationReplacesTheGrabsAndUnreadableOneLeavesNone) {
    root->apply(std::nullopt);
    ShortcutConfig config = ShortcutConfig::defaultConfig();
    config.shortcuts[0] = config.shortcuts[0].copyWith(false);                   // screenshot disabled
    config.shortcuts[1] = config.shortcuts[1].copyWith(true, std::nullopt, true);  // lock without a key
    root->apply(config.toJsonString());
    // The new configuration replaces the old grabs: of three shortcuts one is disabled and one has
    // no key, so one is left.
    ASSERT_EQ(grabber->held.size(), 1u);
    EXPECT_EQ(grabber->held.front(), chordOf(ShortcutType::showHideWindow));

    // Well-formed JSON with an unknown type counts as unreadable. It is reported as one entry, and
    // neither the previous grabs nor the defaults stay active.
    EXPECT_EQ(root->apply(QStringLiteral(R"({"shortcuts":[{"type":"nope","label":"x"}]})")).size(), 1);
    EXPECT_TRUE(grabber->held.empty());
    EXPECT_TRUE(global->registeredChords().empty());
}

}  // namespace
