/*
 * Calls the main window's method handler directly, with no window or channel between, and checks
 * each reply together with its side effects. The effects show up in two places: the lists and the
 * counter that the hooks fill, and process-wide singletons such as UserStorage and
 * DesktopWindowManager. Since the singletons outlive a test, SetUp signs in a known user and
 * TearDown clears what was left behind. One table covers refused arguments; the other tests cover
 * accepted calls, the hot key pause and a failing install.
 */
#include "window_fixture.h"

#include "app/lock/lock_password_hash.h"
#include "app/windows/main_window_methods.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

namespace velora::test {
namespace {

// The main window's handler called directly, with hooks that record.
class MainWindowMethodsTest : public ::testing::Test {
protected:
    // Storage is initialized once per process and reused by later tests. The stored user is u1,
    // the id that the lock password calls below carry.
    void SetUp() override {
        UserStorage& storage = UserStorage::instance();
        if (!storage.isInitialized()) storage.init();
        ASSERT_TRUE(storage.saveLoginInfo(LoginResponse{QStringLiteral("t"), QStringLiteral("u1"), QStringLiteral("s")}));
        // The hooks capture the fixture, and the handler holding them is a member of it, so they
        // do not outlive the lists they write to.
        MainWindowMethodHooks hooks;
        hooks.setFontSize = [this](double size) { fontSizes.append(size); };
        hooks.reregisterHotkeys = [this]() { ++reregistered; };
        hooks.setHotkeysPaused = [this](bool paused) { paused_.append(paused); };
        handler = mainWindowMethodHandler(container, std::move(hooks));
    }
    // Windows and stored values left in the singletons would be seen by the next test.
    void TearDown() override {
        DesktopWindowManager::instance().resetForTest();
        MultiWindow::instance().resetForTest();
        UserStorage::instance().removeLockPasswordForUser(QStringLiteral("u1"));
        UserStorage::instance().clearAll(false);
    }
    // The default argument is a JSON null, which stands for a call made without arguments.
    MethodReply call(const QString& method, const QJsonValue& argument = QJsonValue()) {
        return run(handler(MethodCall{method, argument}));
    }

    ProviderContainer container;
    MethodHandler handler;
    QList<double> fontSizes;
    int reregistered = 0;
    // Pause requests in order of arrival: true for a pause, false for a resume.
    QList<bool> paused_;
};

TEST_F(MainWindowMethodsTest, WronglyTypedArgumentsAreRefusedAndChangeNothing) {
    // Both keys are present and are strings, so only the form of the hash can get this one
    // refused.
    const QJsonObject badRecord{{"hash", "0123abcd"}, {"userId", "u1"}};
    struct Case {
        const char* method;
        QJsonValue argument;
        const char* message;  // nullptr: the code alone matters
    };
    // Types are taken strictly and nothing is converted: the string "1.2" is no font size, and
    // neither 1 nor "true" is a boolean. The rows vary between a missing argument, the wrong kind
    // of value, a missing key and a wrongly typed one.
    const Case cases[] = {
        {"installUpdate", QJsonValue(), "packagePath is required"},
        {"installUpdate", QJsonValue("/tmp/p.deb"), "packagePath is required"},
        {"installUpdate", QJsonObject{}, "packagePath is required"},
        {"installUpdate", QJsonObject{{"packagePath", ""}}, "packagePath is required"},
        {"installUpdate", QJsonObject{{"packagePath", 5}}, "packagePath is required"},
        {"setFontSize", QJsonValue("1.2"), "fontSize is required"},
        {"setFontSize", QJsonValue(), "fontSize is required"},
        {"setFontSize", QJsonValue(true), "fontSize is required"},
        {"setDesktopNotificationSoundEnabled", QJsonValue(), "enabled is required"},
        {"setDesktopNotificationSoundEnabled", QJsonValue(1), "enabled is required"},
        {"setDesktopNotificationSoundEnabled", QJsonValue("true"), "enabled is required"},
        {"lockPasswordUpdated", QJsonValue("x"), nullptr},
        {"lockPasswordUpdated", QJsonObject{{"userId", "u1"}}, nullptr},
        {"lockPasswordUpdated", QJsonObject{{"hash", 5}, {"userId", "u1"}}, nullptr},
        {"lockPasswordUpdated", QJsonObject{{"hash", "h"}, {"userId", QJsonValue()}}, nullptr},
        {"lockPasswordUpdated", badRecord, nullptr},  // not a salted record: nothing stored
        {"setChatBackground", QJsonValue("default"), nullptr},
        {"setChatBackground", QJsonObject{{"type", 3}}, nullptr},
        {"setChatBackground", QJsonObject{{"isDarkImage", "yes"}}, nullptr},
        {"loadMoreMedia", QJsonValue("c2c_bob"), nullptr},
        {"loadMoreMedia", QJsonObject{{"conversationID", 5}}, nullptr},
        {"loadMoreMedia", QJsonObject{{"conversationID", "c2c_bob"}, {"beforeTimestamp", "1"}}, nullptr},
        {"imageEditorResult", QJsonValue(), nullptr},
        {"imageEditorResult", QJsonObject{{"editedPath", 5}, {"windowId", "1"}}, nullptr},
        {"imageEditorResult", QJsonObject{{"editedPath", "/tmp/e.png"}}, nullptr},
        {"methodUpdateShortcuts", QJsonValue(5), nullptr},
    };
    // Taken before the loop because the test compares against whatever was stored, not against
    // assumed defaults.
    const bool soundBefore = UserStorage::instance().isDesktopNotificationSoundEnabled();
    const std::optional<QString> shortcutsBefore = UserStorage::instance().getShortcutConfig();
    for (const Case& c : cases) {
        const MethodReply reply = call(QString::fromLatin1(c.method), c.argument);
        // Has to be an ASSERT, since the error is read below and exists only on a failed reply.
        // The argument is wrapped in an array because QJsonDocument takes only an object or an
        // array at its top level.
        ASSERT_FALSE(reply.ok()) << c.method << " " << QJsonDocument(QJsonArray{c.argument}).toJson().toStdString();
        // A refused argument must be distinguishable from an unknown method.
        EXPECT_FALSE(reply.isNotImplemented());
        if (c.message) {
            EXPECT_EQ(reply.error().message, QString::fromLatin1(c.message)) << c.method;
        }
    }
    // Checked once after all rows: a single row that got through to its target would show here.
    EXPECT_TRUE(fontSizes.isEmpty());
    EXPECT_EQ(reregistered, 0);
    EXPECT_EQ(UserStorage::instance().isDesktopNotificationSoundEnabled(), soundBefore);
    EXPECT_EQ(UserStorage::instance().getShortcutConfig(), shortcutsBefore);
    EXPECT_FALSE(UserStorage::instance().hasLockPassword());
}

TEST_F(MainWindowMethodsTest, WellTypedCallsReachTheirTargets) {
    EXPECT_TRUE(call("setFontSize", 1.2).ok());
    EXPECT_EQ(fontSizes, QList<double>{1.2});

    // Switched off and then on, so at least one of the two calls has to change the stored value,
    // whatever it was before.
    EXPECT_TRUE(call("setDesktopNotificationSoundEnabled", false).ok());
    EXPECT_FALSE(UserStorage::instance().isDesktopNotificationSoundEnabled());
    EXPECT_TRUE(call("setDesktopNotificationSoundEnabled", true).ok());
    EXPECT_TRUE(UserStorage::instance().isDesktopNotificationSoundEnabled());

    EXPECT_TRUE(call("methodUpdateShortcuts").ok());  // null does nothing
    EXPECT_EQ(reregistered, 0);
    // The configuration travels as JSON text inside a string and is stored unchanged. Storing it
    // also registers the hot keys again, once.
    EXPECT_TRUE(call("methodUpdateShortcuts", QStringLiteral(R"({"shortcuts":[]})")).ok());
    EXPECT_EQ(UserStorage::instance().getShortcutConfig(), QStringLiteral(R"({"shortcuts":[]})"));
    EXPECT_EQ(reregistered, 1);

    EXPECT_TRUE(call("pauseGlobalHotkeys").ok());
    EXPECT_TRUE(call("resumeGlobalHotkeys").ok());
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(paused_, (QList<bool>{true, false}));

    // The lock password record from the settings window, then its removal.
    const QString record = LockPasswordHash::create(QStringLiteral("abcd"));
    EXPECT_TRUE(call("lockPasswordUpdated", QJsonObject{{"hash", record}, {"userId", "u1"}}).ok());
    EXPECT_EQ(UserStorage::instance().getLockPasswordAsync(), record);
    // Without an argument the same method removes the password, so null is valid here while a
    // string or an incomplete object is refused.
    EXPECT_TRUE(call("lockPasswordUpdated").ok());
    EXPECT_FALSE(UserStorage::instance().hasLockPassword());

    // An image editor's answer reaches the callback that editor was opened
    // with, once; an answer naming no open editor reaches nobody.
    DesktopWindowManager::registerWindowKind(WindowType::imageEditor, [](Engine*) -> QCoro::Task<bool> { co_return true; });
    // The outer optional tells whether the callback ran, the inner one whether it was given a
    // path. An editor closed without a result therefore differs from one that has not answered.
    std::optional<std::optional<QString>> first;
    std::optional<std::optional<QString>> second;
    const auto a = run(DesktopWindowManager::instance().openImageEditor(
        QStringLiteral("/a.png"), [&](std::optional<QString> path) { first = path; }));
    const auto b = run(DesktopWindowManager::instance().openImageEditor(
        QStringLiteral("/b.png"), [&](std::optional<QString> path) { second = path; }));
    ASSERT_TRUE(a && b);
    // The editor opened second is answered first, which shows that answers are matched by windowId
    // and not by opening order.
    EXPECT_TRUE(call("imageEditorResult", QJsonObject{{"editedPath", "/tmp/e.png"}, {"windowId", *b}}).ok());
    EXPECT_EQ(second, std::optional<QString>(QStringLiteral("/tmp/e.png")));
    EXPECT_FALSE(first.has_value());
    // A null editedPath is a valid answer and runs the callback with no path; a missing windowId,
    // by contrast, is refused.
    EXPECT_TRUE(call("imageEditorResult", QJsonObject{{"editedPath", QJsonValue()}, {"windowId", *a}}).ok());
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->has_value());
    // Cleared so that a second run of the callback would be noticed. The first answer used it up,
    // so this one succeeds without reaching anybody.
    second.reset();
    EXPECT_TRUE(call("imageEditorResult", QJsonObject{{"editedPath", "/tmp/f.png"}, {"windowId", *b}}).ok());
    EXPECT_FALSE(second.has_value());

    // Nothing to do, answered with null.
    for (const char* method : {"windowClosed", "setChatBackground", "checkUpdate", "foo"}) {
        // Even the unknown "foo" gets a successful null reply from this handler.
        const MethodReply reply = call(QString::fromLatin1(method));
        EXPECT_TRUE(reply.ok()) << method;
        EXPECT_TRUE(reply.value().isNull()) << method;
    }
    // An empty id is accepted as nothing to do, whereas a number in its place is refused.
    EXPECT_TRUE(call("loadMoreMedia", QJsonObject{{"conversationID", ""}}).ok());
}

// The settings window may close after a pause without sending the resume, and its windowClosed
// message then ends the pause. The name matters: the preview's closing leaves the list at one
// entry.
TEST_F(MainWindowMethodsTest, AClosedSettingsWindowLiftsTheHotKeyPause) {
    EXPECT_TRUE(call("pauseGlobalHotkeys").ok());
    EXPECT_TRUE(call("windowClosed", QStringLiteral("mediaPreview")).ok());
    EXPECT_EQ(paused_, QList<bool>{true});
    EXPECT_TRUE(call("windowClosed", QStringLiteral("settings")).ok());
    EXPECT_EQ(paused_, (QList<bool>{true, false}));
}

// The path is well typed, so the failure comes from after the argument check. The login has to
// survive it, or a failed update would sign the user out.
TEST_F(MainWindowMethodsTest, InstallUpdateRunsAndClearsNothing) {
    const MethodReply reply = call("installUpdate", QJsonObject{{"packagePath", "/tmp/velora.deb"}});
    EXPECT_FALSE(reply.ok());
    EXPECT_FALSE(reply.isNotImplemented());
    EXPECT_TRUE(UserStorage::instance().getLoginInfo());  // still signed in
}

}  // namespace
}  // namespace velora::test
