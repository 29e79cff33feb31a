// Hot key texts, the shortcut holder's operations and the shortcut pane with
// its key recorder, in a settings window beside a recording main window.
#include "settings_fixture.h"

#include "app/lock/lock_password_dialog.h"
#include "app/lock/lock_password_hash.h"
#include "app/lock/set_lock_password_manager.h"
#include "core/storage/login_response.h"
#include "features/settings/presentation/pages/desktop_shortcut_settings_content.h"
#include "features/settings/presentation/providers/shortcut_settings_provider.h"
#include "features/settings/presentation/utils/hotkey_display.h"
#include "features/settings/presentation/utils/physical_keys.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace velora::test {
namespace {

using M = HotKeyModifier;
// Tests hot keys from their texts up to the pane that records them. The first tests need no
// window; the fixture then signs "u1" in and puts a pane and its shortcut holder into a settings
// window, while a main window logs the calls it receives. A change made in the pane goes through
// the holder, which stores the config as JSON and sends the same text to the main window, so many
// tests compare holder, storage and log. Editing adds a pause and a resume of the global hot keys
// around that, and their order in the log is part of what is checked.
constexpr quint32 kPage = HidUsage::kKeyboardPage;

// Takes the usage within the keyboard page and adds the page itself: 0x04, the A key, becomes
// kPage | 0x04.
HotKey hotKey(quint32 usageId, QList<HotKeyModifier> modifiers) {
    return HotKey::make(PhysicalKey{kPage | usageId}, std::move(modifiers));
}

// Display parts are the modifiers in a fixed order (Ctrl, Alt, Shift, Super, CapsLock, Fn),
// whatever order they were given in, followed by the key's label. Preview parts leave the label
// out, but a key that is itself a modifier takes its place among them.
TEST(HotKeyDisplayTest, DisplayAndPreviewParts) {
    const ShortcutConfig defaults = ShortcutConfig::defaultConfig();
    QStringList shown;
    for (const ShortcutItem& item : defaults.shortcuts) shown.append(HotKeyDisplay::displayParts(item.hotKey).join('+'));
    EXPECT_EQ(shown, (QStringList{"Ctrl+Alt+Shift+A", "Ctrl+Alt+Shift+L", "Ctrl+Alt+Shift+W"}));

    struct Case {
        HotKey key;
        QString display;
        QString preview;
    };
    // In the first case the key is left Shift with Super held: the display drops the key and gives
    // "Super", the preview merges both into "Shift+Super". The last case has no modifiers at all
    // and still previews "Fn", because the key alone supplies it.
    const Case cases[] = {
        // Shift pressed while Super is held: the key's own modifier joins the preview.
        {hotKey(0xE1, {M::meta}), "Super", "Shift+Super"},
        {hotKey(0xE7, {M::shift, M::shift}), "Shift", "Shift+Super"},  // right Super, a repeated modifier
        {hotKey(0x28, {M::fn, M::capsLock, M::meta, M::alt}), "Alt+Super+CapsLock+Fn+\u21A9\uFE0E",
         "Alt+Super+CapsLock+Fn"},
        {hotKey(0x46, {M::control}), "Ctrl", "Ctrl"},  // a key without a label
        {HotKey::make(PhysicalKey{0x00FF0003}, {}), "", "Fn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKeyDisplay::displayParts(c.key).join('+'), c.display) << c.display.toStdString();
        EXPECT_EQ(HotKeyDisplay::modifierPreviewParts(c.key).join('+'), c.preview) << c.preview.toStdString();
    }
    EXPECT_TRUE(HotKeyDisplay::displayParts(std::nullopt).isEmpty());
}

// Two hot keys are the same when their key labels and their modifier sets match, not when their
// usage codes do. So 0x2A and 0x50 collide because they share an arrow label, and 0x46 and 0x47
// collide because neither has a label.
TEST(HotKeyDisplayTest, ConflictsCompareKeyLabelsAndSortedModifiers) {
    ShortcutSettingsNotifier notifier;
    const QList<M> chord{M::control, M::alt, M::shift};
    struct Case {
        const char* what;
        HotKey a;
        HotKey b;
        bool same;
    };
    const Case cases[] = {
        {"Backspace vs Arrow Left", hotKey(0x2A, chord), hotKey(0x50, chord), true},
        {"two unlabelled keys", hotKey(0x46, {M::meta}), hotKey(0x47, {M::meta}), true},
        {"modifiers in another order", hotKey(0x04, {M::shift, M::control}), hotKey(0x04, {M::control, M::shift}), true},
        {"another modifier", hotKey(0x04, {M::shift, M::control}), hotKey(0x04, {M::shift, M::alt}), false},
        {"one modifier more", hotKey(0x04, {M::shift}), hotKey(0x04, {M::shift, M::alt}), false},
        {"another key", hotKey(0x04, chord), hotKey(0x05, chord), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortcutSettingsNotifier::sameHotKey(c.a, c.b), c.same) << c.what;

    // Against the defaults: other types only, and a disabled item still counts.
    const HotKey lockChord = hotKey(0x0F, chord);
    // 0x0F is the L key, so this chord is the lock's default. Offered to the screenshot it
    // conflicts; offered to the lock it is compared with the other types and passes.
    EXPECT_TRUE(notifier.hasConflict(ShortcutType::screenshot, lockChord));
    EXPECT_FALSE(notifier.hasConflict(ShortcutType::lock, lockChord));
    run(notifier.disableLockShortcut());
    EXPECT_TRUE(notifier.hasConflict(ShortcutType::screenshot, lockChord));
}

// Walks the whole key table in both directions. A key added to the table needs a label and a known
// usage code as well, or this test fails on its evdev code.
TEST(PhysicalKeysTest, EvdevAndHidUsagesRoundTripForEveryLabelledKey) {
    const QList<quint32> codes = physical_keys::knownEvdevCodes();
    QSet<quint32> usages;
    for (quint32 code : codes) {
        const auto usage = physical_keys::usageForEvdev(code);
        // Asserted rather than expected, because the lines below dereference the usage.
        ASSERT_TRUE(usage) << code;
        EXPECT_FALSE(HotKeyDisplay::keyLabel(PhysicalKey{*usage}).isEmpty()) << code;
        EXPECT_TRUE(isKnownUsageCode(*usage)) << code;
        EXPECT_EQ(physical_keys::evdevForUsage(*usage), code);
        usages.insert(*usage);
    }
    // Equal sizes of both sets show that the mapping is one to one: two codes sharing a usage
    // would leave fewer than 83 usages. The number has to follow when keys are added or removed.
    EXPECT_EQ(usages.size(), 83);
    EXPECT_EQ(QSet<quint32>(codes.begin(), codes.end()).size(), 83);
    EXPECT_FALSE(physical_keys::usageForEvdev(99));  // Print Screen: no label
}

// The holder and the pane in a settings window, "u1" signed in.
class ShortcutSettingsTest : public SettingsWindowFixture {
protected:
    // The stored shortcut record goes before a test reads the holder, so the holder starts from
    // the defaults. The lock password is kept per user and is removed too, since several tests
    // depend on "u1" having none.
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        UserStorage& s = UserStorage::instance();
        s.preferences().remove(QStringLiteral("shortcut_config"));
        ASSERT_TRUE(s.saveLoginInfo(LoginResponse{QStringLiteral("t"), QStringLiteral("u1"), QStringLiteral("s")}));
        s.removeLockPasswordForUser(QStringLiteral("u1"));
    }
    // The dialog and its slot are shared by the whole process, so both are reset here, while the
    // windows still exist; a slot left set would reach into the next test.
    void TearDown() override {
        SetLockPasswordManager::hide();
        LockPasswordDialogSlot::registered().show = nullptr;
        UserStorage::instance().removeLockPasswordForUser(QStringLiteral("u1"));
        UserStorage::instance().clearAll(false);
        SettingsWindowFixture::TearDown();
    }

    // A missing record reads as an empty text, so comparisons fail plainly instead of
    // dereferencing nothing.
    static QString stored() { return UserStorage::instance().getShortcutConfig().value_or(QString()); }
    int sent(const QString& method) const { return mainLog_->methods().count(method); }
    // The config texts in the order they arrived: the size is the number of sends and last() is
    // the newest config.
    QStringList sentShortcutTexts() const {
        QStringList texts;
        for (const MethodCall& call : mainLog_->calls)
            if (call.method == QStringLiteral("methodUpdateShortcuts")) texts.append(call.arguments.toString());
        return texts;
    }
    // The static fallback keeps the returned reference valid when the type is not in the list.
    static const ShortcutItem& item(ShortcutSettingsNotifier* n, ShortcutType type) {
        for (const ShortcutItem& i : n->state().shortcuts)
            if (i.type == type) return i;
        static const ShortcutItem none;
        return none;
    }

    // The pane works on the container of the settings window, so a test that reads
    // shortcutSettingsProvider from there changes the same holder the pane shows. settle() lets
    // layout finish before sizes are measured or buttons clicked.
    DesktopShortcutSettingsContent* openPane() {
        auto* pane = new DesktopShortcutSettingsContent(root->container);
        pane->setFixedWidth(510);
        root->place(pane);
        root->show();
        settle();
        return pane;
    }
    // A key-down of the evdev key `evdev` with `held` (scan code = evdev + 8).
    static void press(QWidget* target, quint32 evdev, Qt::KeyboardModifiers held, bool repeat = false,
                      QEvent::Type type = QEvent::KeyPress) {
        // The Qt key stays 0, so the recorder can identify the key from the native scan code
        // alone: L, evdev 38, arrives as 46.
        QKeyEvent event(type, 0, held, evdev + 8, 0, 0, QString(), repeat);
        QCoreApplication::sendEvent(target, &event);
    }
    static constexpr Qt::KeyboardModifiers kChord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
};

TEST_F(ShortcutSettingsTest, EachOperationIsStoredAndSentOnce) {
    auto* n = root->container->read(shortcutSettingsProvider);
    const HotKey f5 = hotKey(0x3E, {M::control});

    EXPECT_TRUE(run(n->updateShortcutHotKey(ShortcutType::screenshot, f5)));
    EXPECT_EQ(item(n, ShortcutType::screenshot).hotKey, f5);
    EXPECT_TRUE(item(n, ShortcutType::screenshot).enabled);
    EXPECT_FALSE(run(n->updateShortcutHotKey(ShortcutType::lock, f5)));  // taken by the screenshot

    run(n->clearShortcut(ShortcutType::showHideWindow));
    EXPECT_FALSE(item(n, ShortcutType::showHideWindow).hotKey);
    EXPECT_FALSE(item(n, ShortcutType::showHideWindow).enabled);
    // An item without a hot key stays disabled.
    EXPECT_TRUE(run(n->toggleShortcut(ShortcutType::showHideWindow, true)));
    EXPECT_FALSE(item(n, ShortcutType::showHideWindow).enabled);
    EXPECT_TRUE(run(n->toggleShortcut(ShortcutType::screenshot, false)));
    EXPECT_FALSE(item(n, ShortcutType::screenshot).enabled);

    // Four sends: the new hot key, the clearing and both toggles. The toggle that could not enable
    // the item without a hot key counts as well.
    ASSERT_TRUE(waitUntil([&] { return sentShortcutTexts().size() == 4; }));
    // The wait above ends as soon as the fourth send is there; settling gives an unwanted fifth
    // one time to show up.
    settle();
    EXPECT_EQ(sentShortcutTexts().size(), 4);  // the refused update sent nothing
    EXPECT_EQ(sentShortcutTexts().last(), stored());
    EXPECT_EQ(stored(), n->state().toJsonString());
    // The stored items keep the order of the defaults: 0 is the screenshot, 1 the lock, 2 show and
    // hide.
    const QJsonArray items = QJsonDocument::fromJson(stored().toUtf8()).object().value("shortcuts").toArray();
    // The stored code includes the usage page, so F5 reads back as kPage | 0x3E and not as 0x3E.
    EXPECT_EQ(items.at(0).toObject().value("hotKey").toObject().value("key").toObject().value("usageCode").toInt(),
              int(kPage | 0x3E));
    EXPECT_FALSE(items.at(0).toObject().value("enabled").toBool());
    EXPECT_TRUE(items.at(2).toObject().value("hotKey").isNull());
}

// The lock can be enabled by two routes: toggling it on asks for a stored lock password, recording
// a new hot key does not.
TEST_F(ShortcutSettingsTest, TheLockNeedsAPasswordOnlyToBeReEnabled) {
    auto* n = root->container->read(shortcutSettingsProvider);
    run(n->disableLockShortcut());
    const QString before = stored();
    const int sentBefore = sent("methodUpdateShortcuts");
    EXPECT_FALSE(run(n->toggleShortcut(ShortcutType::lock, true)));
    EXPECT_FALSE(item(n, ShortcutType::lock).enabled);
    // A refused toggle must leave the record unchanged to the last character, as well as sending
    // nothing.
    EXPECT_EQ(stored(), before);
    settle();
    EXPECT_EQ(sent("methodUpdateShortcuts"), sentBefore);

    // Cleared, then recorded anew: enabled without asking for a password.
    run(n->clearShortcut(ShortcutType::lock));
    EXPECT_TRUE(run(n->updateShortcutHotKey(ShortcutType::lock, hotKey(0x13, {M::meta}))));
    EXPECT_TRUE(item(n, ShortcutType::lock).enabled);

    // With a password stored, the same disable and toggle as at the start now succeeds, so the
    // password is what made the difference.
    ASSERT_TRUE(UserStorage::instance().setLockPasswordForUser("u1", LockPasswordHash::create("1234")));
    run(n->disableLockShortcut());
    EXPECT_TRUE(run(n->toggleShortcut(ShortcutType::lock, true)));
    EXPECT_TRUE(item(n, ShortcutType::lock).enabled);
}

TEST_F(ShortcutSettingsTest, ResetStoresTheDefaultsWithNewIdentifiersAlsoFromTheMainWindow) {
    // The main window's own holder sends to itself as well.
    ContainerRoot* mainSide = mainRoot();
    auto* n = mainSide->container->read(shortcutSettingsProvider);
    QSet<QString> oldIds;
    // Collected before the reset, which replaces the hot keys. The dereference relies on each
    // default item having one.
    for (const ShortcutItem& i : n->state().shortcuts) oldIds.insert(i.hotKey->identifier);
    // Clearing the lock gives the reset something to restore; the clearing and the reset are the
    // two sends awaited below.
    run(n->clearShortcut(ShortcutType::lock));
    run(n->resetToDefault());
    ASSERT_TRUE(waitUntil([&] { return sentShortcutTexts().size() == 2; }));
    const QJsonArray items = QJsonDocument::fromJson(stored().toUtf8()).object().value("shortcuts").toArray();
    ASSERT_EQ(items.size(), 3);
    QSet<QString> newIds;
    for (const QJsonValue& v : items) {
        EXPECT_TRUE(v.toObject().value("enabled").toBool());
        newIds.insert(v.toObject().value("hotKey").toObject().value("identifier").toString());
    }
    EXPECT_EQ(newIds.size(), 3);
    // The chords are the defaults again, but not one of the three identifiers may be reused.
    EXPECT_FALSE(newIds.intersects(oldIds));
    EXPECT_EQ(sentShortcutTexts().last(), stored());
}

TEST_F(ShortcutSettingsTest, ThePaneShowsTheDefaultsAndTheLockPasswordState) {
    DesktopShortcutSettingsContent* pane = openPane();
    EXPECT_EQ(pane->keyTag(ShortcutType::screenshot)->text(), "Ctrl+Alt+Shift+A");
    EXPECT_EQ(pane->keyTag(ShortcutType::lock)->text(), "Ctrl+Alt+Shift+L");
    EXPECT_EQ(pane->keyTag(ShortcutType::showHideWindow)->text(), "Ctrl+Alt+Shift+W");
    EXPECT_FALSE(pane->keyTag(ShortcutType::lock)->isGrey());
    EXPECT_EQ(pane->lockPasswordState()->text(), "未设置");

    // Cleared: "点击设置" and no clear button; a disabled item is grey.
    QTest::mouseClick(pane->clearButton(ShortcutType::showHideWindow), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->setButton(ShortcutType::showHideWindow) != nullptr; }));
    EXPECT_FALSE(pane->clearButton(ShortcutType::showHideWindow));
    // Changed through the holder and not through a click, so the grey tag shows that the pane
    // follows its holder.
    run(root->container->read(shortcutSettingsProvider)->disableLockShortcut());
    settle();
    EXPECT_TRUE(pane->keyTag(ShortcutType::lock)->isGrey());

    // The grey lock tag without a lock password: a toast, nothing else.
    QTest::mouseClick(pane->keyTag(ShortcutType::lock), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(pane) == "请先设置锁定密码后再启用此功能"; }));
    EXPECT_FALSE(pane->editing());
    EXPECT_EQ(sent("pauseGlobalHotkeys"), 0);
}

// At the default font every hot key reads whole: the tags of the defaults,
// and the recorded keys of the longest chord the recorder takes.
TEST_F(ShortcutSettingsTest, EveryShortcutReadsWhole) {
    DesktopShortcutSettingsContent* pane = openPane();
    for (const ShortcutType type : {ShortcutType::screenshot, ShortcutType::lock, ShortcutType::showHideWindow}) {
        HotKeyTag* tag = pane->keyTag(type);
        ASSERT_TRUE(tag);
        // Ten pixels are taken off on either side: a tag 120 wide leaves 100 for its text.
        const QRect inner = tag->rect().adjusted(10, 0, -10, 0);  // the tag's padding
        // elidedText returns the text unchanged when it fits, so equality means that nothing is
        // cut off.
        EXPECT_EQ(tag->fontMetrics().elidedText(tag->text(), Qt::ElideRight, inner.width()), tag->text())
            << tag->text().toStdString() << " in " << inner.width();
    }

    QTest::mouseClick(pane->keyTag(ShortcutType::screenshot), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->editing() == ShortcutType::screenshot; }));
    settle();
    EXPECT_EQ(pane->recordedKeys()->text(), "Ctrl+Alt+Shift+A");
    // All four modifiers the chord can hold plus a key with a three-character label, five parts in
    // all.
    press(pane->recorder(), 88, kChord | Qt::MetaModifier);  // F12
    settle();
    EXPECT_EQ(pane->recordedKeys()->text(), "Ctrl+Alt+Shift+Super+F12");
    EXPECT_GE(pane->saveButton()->x(), pane->recordedKeys()->geometry().right());
}

TEST_F(ShortcutSettingsTest, RecordingAConflictThenAFreeChordAndSaving) {
    DesktopShortcutSettingsContent* pane = openPane();
    QTest::mouseClick(pane->keyTag(ShortcutType::screenshot), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->editing() == ShortcutType::screenshot; }));
    // Compared as a whole list: starting an edit sends the pause and nothing besides.
    EXPECT_EQ(mainLog_->methods(), QStringList{"pauseGlobalHotkeys"});
    EXPECT_TRUE(pane->hotKeysPaused());
    EXPECT_EQ(pane->recordedKeys()->toolTip(), "Ctrl+Alt+Shift+A");
    ASSERT_TRUE(pane->recorder());

    // Ctrl+Alt+Shift+L belongs to the lock: the error, the old candidate stays.
    press(pane->recorder(), 38, kChord);
    EXPECT_EQ(pane->error(), "与其他快捷键冲突，请重新输入");
    EXPECT_EQ(pane->errorLabel()->text(), "与其他快捷键冲突，请重新输入");
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    EXPECT_EQ(pane->recordedKeys()->toolTip(), "Ctrl+Alt+Shift+A");

    // Holding Super, then Shift: a grey preview, and still nothing to save.
    press(pane->recorder(), 125, Qt::NoModifier);
    press(pane->recorder(), 42, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->recordedKeys()->text(), "Shift+Super");
    EXPECT_TRUE(pane->recordedKeysGrey());
    EXPECT_FALSE(pane->error());
    EXPECT_FALSE(pane->saveButton()->isEnabled());

    // Key-up and keys without a known usage change nothing.
    press(pane->recorder(), 31, kChord, false, QEvent::KeyRelease);
    press(pane->recorder(), 99, kChord);  // Print Screen
    EXPECT_FALSE(pane->candidate());

    // A repeat of Ctrl+Shift+S is a candidate; 保存 stores and sends it.
    press(pane->recorder(), 31, Qt::ControlModifier | Qt::ShiftModifier, true);
    ASSERT_TRUE(pane->candidate());
    EXPECT_EQ(pane->recordedKeys()->toolTip(), "Ctrl+Shift+S");
    EXPECT_FALSE(pane->recordedKeysGrey());
    ASSERT_TRUE(pane->saveButton()->isEnabled());
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !pane->editing(); }));
    settle();
    // The new config goes out before the resume, so the main window already has the new chord when
    // its global hot keys come back.
    EXPECT_EQ(mainLog_->methods(),
              (QStringList{"pauseGlobalHotkeys", "methodUpdateShortcuts", "resumeGlobalHotkeys"}));
    EXPECT_FALSE(pane->hotKeysPaused());
    EXPECT_EQ(pane->keyTag(ShortcutType::screenshot)->text(), "Ctrl+Shift+S");
    const auto read = ShortcutConfig::fromJsonString(stored());
    // The result is a variant. std::get throws when it holds another alternative, so the type is
    // asserted first.
    ASSERT_TRUE(std::holds_alternative<ShortcutConfig>(read));
    const HotKey saved = *std::get<ShortcutConfig>(read).shortcuts.at(0).hotKey;
    EXPECT_EQ(saved.key.usageCode, HidUsage::letter('S'));
    EXPECT_EQ(saved.modifiers, (QList<M>{M::control, M::shift}));
}

// The rule against modifier-only hot keys is kept by the pane's save(), not by the holder, which
// is why the test can plant one. The second half moves from one edited row to another without
// stopping in between.
TEST_F(ShortcutSettingsTest, AModifierOnlyCandidateNeedsAKeyAndSwitchingRowsResumesFirst) {
    DesktopShortcutSettingsContent* pane = openPane();
    run(pane->startEditing(ShortcutType::showHideWindow));
    // A stored candidate of modifier keys only (read from an older record).
    pane->record(hotKey(0x13, {M::alt}));
    // Ctrl plus left Shift as the key. It is stored behind the pane's back, and the next edit of
    // the lock row picks it up as its candidate.
    run(root->container->read(shortcutSettingsProvider)
            ->updateShortcutHotKey(ShortcutType::lock, hotKey(0xE1, {M::control})));
    run(pane->stopEditing());
    run(pane->startEditing(ShortcutType::lock));
    EXPECT_EQ(pane->candidate()->key.usageCode, kPage | 0xE1);
    // save() refuses but does not end the edit: the row stays open, showing the error and the two
    // modifiers as pending.
    run(pane->save());
    EXPECT_EQ(pane->error(), "请至少设置一个非修饰键");
    EXPECT_EQ(pane->pendingTexts().join('+'), "Ctrl+Shift");
    EXPECT_EQ(pane->editing(), ShortcutType::lock);

    run(pane->startEditing(ShortcutType::screenshot));
    EXPECT_EQ(pane->editing(), ShortcutType::screenshot);
    EXPECT_FALSE(pane->error());
    settle();
    // The filter drops the config update and leaves the pairs: the first edit pauses and
    // stopEditing() resumes, the lock edit pauses, and the switch to the screenshot resumes before
    // it pauses again.
    EXPECT_EQ(mainLog_->methods().filter("Hotkeys"),
              (QStringList{"pauseGlobalHotkeys", "resumeGlobalHotkeys", "pauseGlobalHotkeys", "resumeGlobalHotkeys",
                           "pauseGlobalHotkeys"}));
}

TEST_F(ShortcutSettingsTest, AFailedPauseLeavesTheFlagSoTheNextStartSendsAgain) {
    // Shared with the handler, which is kept beyond this scope by the window manager and may be
    // called after the test body has ended.
    auto failures = std::make_shared<int>(1);
    auto log = mainLog_;
    // Takes the place of the fixture's handler, so it has to log the calls itself for the checks
    // below.
    DesktopWindowManager::setCustomMethodHandler(main_, [failures, log](MethodCall call) -> QCoro::Task<MethodReply> {
        log->calls.append(call);
        // The counter goes down on pause calls alone. It starts at 1, so the first pause fails and
        // the next one finds 0 and succeeds.
        if (call.method == QStringLiteral("pauseGlobalHotkeys") && (*failures)-- > 0)
            co_return MethodReply::failure(QStringLiteral("DOWN"));
        co_return MethodReply::success();
    });
    DesktopShortcutSettingsContent* pane = openPane();
    run(pane->startEditing(ShortcutType::screenshot));
    EXPECT_EQ(pane->editing(), ShortcutType::screenshot);
    // The edit opens although the pause failed, but the flag stays false. A pane that believed
    // itself paused would send a resume on the switch and spoil the two-pause list.
    EXPECT_FALSE(pane->hotKeysPaused());
    run(pane->startEditing(ShortcutType::lock));  // no resume to send; the pause goes again
    EXPECT_TRUE(pane->hotKeysPaused());
    EXPECT_EQ(mainLog_->methods(), (QStringList{"pauseGlobalHotkeys", "pauseGlobalHotkeys"}));
}

TEST_F(ShortcutSettingsTest, DisposingOrHidingDuringAnEditSendsOneResume) {
    DesktopShortcutSettingsContent* pane = openPane();
    run(pane->startEditing(ShortcutType::screenshot));
    // Deleting the pane in the middle of an edit must still release the global hot keys, or they
    // would stay paused with no pane left to resume them.
    delete pane;
    ASSERT_TRUE(waitUntil([&] { return sent("resumeGlobalHotkeys") == 1; }));

    // Emptied so that the second half can be compared as a complete list.
    mainLog_->calls.clear();
    pane = openPane();
    run(pane->startEditing(ShortcutType::lock));
    settings->hide();
    ASSERT_TRUE(waitUntil([&] { return !pane->editing(); }));
    // Hiding has already ended the edit and resumed, so the destructor must not resume a second
    // time; settle() gives a duplicate time to arrive.
    delete pane;
    settle();
    EXPECT_EQ(mainLog_->methods(), (QStringList{"pauseGlobalHotkeys", "resumeGlobalHotkeys"}));
}

TEST_F(ShortcutSettingsTest, TheLockPasswordRowOpensTheDialogAndRedrawsAfterASave) {
    // Connects the real dialog to the slot; TearDown clears it again.
    LockPasswordDialogSlot::registered().show = SetLockPasswordManager::show;
    auto* n = root->container->read(shortcutSettingsProvider);
    // Disabled beforehand so that the click at the end meets a grey tag and shows the saved
    // password being used.
    run(n->disableLockShortcut());
    DesktopShortcutSettingsContent* pane = openPane();
    QTest::mouseClick(pane->lockPasswordRow(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return SetLockPasswordManager::current() != nullptr; }));
    LockPasswordDialog* dialog = SetLockPasswordManager::current();
    dialog->passwordField()->setText("1234");
    dialog->confirmField()->setText("1234");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The salted hash is computed off the UI thread; slow under a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return pane->lockPasswordState()->text() == "已设置"; }, 30000));

    // The same click that only raised a toast without a password now enables the lock, and again
    // opens no edit.
    QTest::mouseClick(pane->keyTag(ShortcutType::lock), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return item(n, ShortcutType::lock).enabled; }));
    EXPECT_FALSE(pane->editing());
}

}  // namespace
}  // namespace velora::test
