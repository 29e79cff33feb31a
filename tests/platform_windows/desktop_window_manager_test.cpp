/*
 * Drives DesktopWindowManager with live engines and checks which window each open, close or
 * destroy leads to. The fixture registers the entries and then creates the main window; a test
 * opens windows through open(), which also lets their set-up run. Two records are compared
 * throughout: the manager's one id per kind and the hub's list of engines. They can differ,
 * because forgetting a kind leaves its engine in the hub. Handlers append to one shared log, which
 * receivedBy() filters by window.
 */
#include "platform/windows/window_controller.h"
#include "shared/services/window_controller_extention.h"
#include "test_util.h"
#include "windows_fixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>

#include <set>

namespace velora {
namespace {

using test::run;
using test::waitUntil;

// One logged call. The windowId is that of the engine whose handler got the call, not that of the
// sender.
struct Received {
    QString windowId;
    QString method;
    QJsonValue arguments;
};

// A main window and test entries for the three window kinds. The main
// window's handler forgets a window on "windowClosed", as the main
// application does; the media preview records what it is sent.
class WindowServicesTest : public test::WindowsFixture {
protected:
    // The order matters: the entries must be in place before createMainWindow(), because the main
    // entry runs later from the event loop and finds what was registered. If an ASSERT fails here,
    // gtest skips the test body, so tests can use main without checking it.
    void SetUp() override {
        WindowsFixture::SetUp();
        MultiWindow::instance().setMainWindowEntry([this](Engine* engine) {
            ++mainEntryRuns;
            WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
            // The id is copied into the handler, so logging a call does not need the engine
            // pointer.
            DesktopWindowManager::setCustomMethodHandler(engine, [this, id = engine->id()](MethodCall call) {
                received.push_back({id, call.method, call.arguments});
                // A call without arguments carries a null value; toString() turns it into an empty
                // string, so the manager is then asked to forget a kind with an empty name.
                if (call.method == QLatin1String("windowClosed"))
                    manager().onChildWindowClosed(call.arguments.toString());
                return replyNow(MethodReply::success());
            });
            return test::entryResult(true);
        });
        // One entry serves the three kinds; the captured type decides the label text, whether a
        // handler is installed and whether the set-up fails.
        for (WindowType type : {WindowType::settings, WindowType::mediaPreview, WindowType::imageEditor}) {
            DesktopWindowManager::registerWindowKind(type, [this, type](Engine* engine) {
                ++kindEntryRuns;
                WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
                engine->setRoot(new QLabel(windowTypeName(type)));
                // Settings and image editor windows get no application handler, which lets a later
                // test check that their unknown methods are answered as not implemented.
                if (type == WindowType::mediaPreview) {
                    DesktopWindowManager::setCustomMethodHandler(engine, [this, id = engine->id()](MethodCall call) {
                        received.push_back({id, call.method, call.arguments});
                        // The flag is read at call time, so a test can switch it while the window
                        // is open. The call is logged before it is refused.
                        if (refuseUpdates) return replyNow(MethodReply::failure(QStringLiteral("BUSY")));
                        return replyNow(MethodReply::success());
                    });
                }
                // Also read when the entry runs: a kind must be put in failingKinds before its
                // set-up starts. The root is already set by the time false is reported.
                return test::entryResult(!failingKinds.contains(type));
            });
        }
        // Creation returns at once with the engine, while the entry is still to run; the wait
        // below makes sure the handler is installed before a test sends anything to the main
        // window.
        main = MultiWindow::instance().createMainWindow();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(waitUntil([&] { return mainEntryRuns == 1; }));
        // From here on, new windows get this id as mainWindowId in their creation arguments.
        manager().setMainWindowId(main->id());
    }

    DesktopWindowManager& manager() { return DesktopWindowManager::instance(); }
    // Looks up the id in the manager, then the engine in the hub. The result is null both for a
    // kind that is not registered and for a registered id whose engine was deleted; use isOpen()
    // to tell these apart.
    Engine* engine(WindowType type) {
        const auto id = manager().getWindowId(type);
        return id ? MultiWindow::instance().engine(*id) : nullptr;
    }
    // Opens and lets the new window's set-up run.
    void open(WindowType type, const QJsonObject& extraArgs = {}) {
        // Finishing the open task is not enough for a new window, since its entry runs after the
        // id is delivered; settle() gives it that time.
        run(manager().open(type, extraArgs));
        test::settle();
    }
    // Returns copies in order of arrival, so the result stays valid after received is cleared.
    std::vector<Received> receivedBy(const QString& windowId) const {
        std::vector<Received> out;
        for (const auto& r : received)
            if (r.windowId == windowId) out.push_back(r);
        return out;
    }
    // Counts the engines in the hub, including the main window, hidden windows and windows the
    // manager has forgotten.
    int windowCount() const { return MultiWindow::instance().windowIds().size(); }

    Engine* main = nullptr;
    int mainEntryRuns = 0;
    int kindEntryRuns = 0;
    bool refuseUpdates = false;
    std::set<WindowType> failingKinds;
    std::vector<Received> received;
};

// Follows one settings window from creation through reuse to being forgotten, with the
// registration deciding between reuse and creation.
TEST_F(WindowServicesTest, SettingsIsReusedUntilItReportsClosed) {
    open(WindowType::settings);
    Engine* first = engine(WindowType::settings);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isVisible()) << "a new window is hidden at launch";
    EXPECT_TRUE(GlobalAudioPlayer::secondaryWindowCreated);

    open(WindowType::settings);
    EXPECT_EQ(engine(WindowType::settings), first);
    // The main window and one settings window: the second open added no engine.
    EXPECT_EQ(windowCount(), 2);
    EXPECT_TRUE(first->isVisible()) << "the second open focuses the window";

    // The settings window closes: it tells the main window and hides.
    run(WindowController(main->id()).invokeMethod(QStringLiteral("windowClosed"), QStringLiteral("settings")));
    // The main window's handler passed "settings" to onChildWindowClosed(), which drops the
    // registration but leaves the engine alone.
    EXPECT_FALSE(manager().isOpen(WindowType::settings));
    open(WindowType::settings);
    Engine* second = engine(WindowType::settings);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The main window, the forgotten settings window and its replacement. The first engine still
    // being there is also what makes comparing the two pointers meaningful.
    EXPECT_EQ(windowCount(), 3);
}

// The first open hands its data over as creation arguments; later ones find the window registered
// and send the data as an updateMediaPreview call, followed by a focus.
TEST_F(WindowServicesTest, OpenMediaPreviewAgainSendsTheFourKeysAndFocuses) {
    const QJsonArray media{QJsonObject{{QStringLiteral("msgId"), QStringLiteral("m1")}, {QStringLiteral("type"), 3}}};
    open(WindowType::mediaPreview, {{QStringLiteral("mediaList"), media}, {QStringLiteral("currentIndex"), 0}});
    Engine* preview = engine(WindowType::mediaPreview);
    ASSERT_NE(preview, nullptr);
    // Creation sends no update, so the log for this window is still empty.
    EXPECT_TRUE(receivedBy(preview->id()).empty());

    struct Case {
        QJsonObject extraArgs;
        QJsonObject expected;
    };
    const QJsonValue null;
    // The four keys are sent whether given or not. In the first case currentIndex 4 goes through,
    // the three missing keys become explicit nulls, and imagePath, which is not one of the four,
    // is dropped.
    const Case cases[] = {
        {{{QStringLiteral("currentIndex"), 4}, {QStringLiteral("imagePath"), QStringLiteral("/x")}},
         {{QStringLiteral("mediaList"), null},
          {QStringLiteral("currentIndex"), 4},
          {QStringLiteral("conversationID"), null},
          {QStringLiteral("restrictToSameMediaType"), null}}},
        {{},
         {{QStringLiteral("mediaList"), null},
          {QStringLiteral("currentIndex"), null},
          {QStringLiteral("conversationID"), null},
          {QStringLiteral("restrictToSameMediaType"), null}}},
        {{{QStringLiteral("mediaList"), media},
          {QStringLiteral("currentIndex"), 1},
          {QStringLiteral("conversationID"), QStringLiteral("c2c_u1")},
          {QStringLiteral("restrictToSameMediaType"), true}},
         {{QStringLiteral("mediaList"), media},
          {QStringLiteral("currentIndex"), 1},
          {QStringLiteral("conversationID"), QStringLiteral("c2c_u1")},
          {QStringLiteral("restrictToSameMediaType"), true}}},
    };
    for (const Case& c : cases) {
        // Clearing the log and hiding the window makes each round prove its own call and its own
        // focus instead of repeating the result of the round before.
        received.clear();
        preview->hide();
        open(WindowType::mediaPreview, c.extraArgs);
        const auto got = receivedBy(preview->id());
        // Exactly one entry, although a focus follows the update: the focus is handled at engine
        // level and does not reach the logging handler.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].method, QStringLiteral("updateMediaPreview"));
        EXPECT_EQ(got[0].arguments, QJsonValue(c.expected))
            << QJsonDocument(got[0].arguments.toObject()).toJson(QJsonDocument::Compact).constData();
        EXPECT_TRUE(preview->isVisible());
    }
    EXPECT_EQ(windowCount(), 2);

    // A refused update ends the call: no focus.
    refuseUpdates = true;
    // Hidden first, so that a focus after the refused update would show up as a visible window.
    preview->hide();
    open(WindowType::mediaPreview);
    EXPECT_FALSE(preview->isVisible());
    // The refusal does not cost the window its registration either; the next open would try the
    // same engine again.
    EXPECT_EQ(engine(WindowType::mediaPreview), preview);
}

// Unlike the other two kinds, each open creates an editor. The manager holds one id per kind, so
// the second id replaces the first, and the older window can be reached through the hub only.
TEST_F(WindowServicesTest, ImageEditorIsAlwaysNewAndTheLastOneIsRegistered) {
    open(WindowType::imageEditor, {{QStringLiteral("imagePath"), QStringLiteral("/tmp/a.png")}});
    const auto first = manager().getWindowId(WindowType::imageEditor);
    open(WindowType::imageEditor, {{QStringLiteral("imagePath"), QStringLiteral("/tmp/b.png")}});
    const auto second = manager().getWindowId(WindowType::imageEditor);
    // Both optionals are checked before they are dereferenced below.
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(windowCount(), 3);
    EXPECT_NE(MultiWindow::instance().engine(*first), nullptr) << "the older editor is not destroyed";
}

// Reads the argument text back from the new engine and compares it as a JSON object, so the order
// of the keys in the text does not matter.
TEST_F(WindowServicesTest, CreationArgumentsOfEveryKind) {
    const QString mainId = main->id();
    const QJsonArray media{QJsonObject{{QStringLiteral("msgId"), QStringLiteral("m1")}}};
    struct Case {
        WindowType type;
        QJsonObject extraArgs;
        QJsonObject expected;
    };
    // The non-ASCII file name checks that the text survives the way through the argument string
    // and its UTF-8 form.
    const Case cases[] = {
        {WindowType::settings, {}, {{QStringLiteral("type"), QStringLiteral("settings")}, {QStringLiteral("mainWindowId"), mainId}}},
        {WindowType::mediaPreview,
         {{QStringLiteral("mediaList"), media},
          {QStringLiteral("currentIndex"), 2},
          {QStringLiteral("conversationID"), QStringLiteral("group_g1")},
          {QStringLiteral("restrictToSameMediaType"), false}},
         {{QStringLiteral("type"), QStringLiteral("mediaPreview")},
          {QStringLiteral("mainWindowId"), mainId},
          {QStringLiteral("mediaList"), media},
          {QStringLiteral("currentIndex"), 2},
          {QStringLiteral("conversationID"), QStringLiteral("group_g1")},
          {QStringLiteral("restrictToSameMediaType"), false}}},
        {WindowType::imageEditor,
         {{QStringLiteral("imagePath"), QStringLiteral("/tmp/照片.png")}},
         {{QStringLiteral("type"), QStringLiteral("imageEditor")},
          {QStringLiteral("mainWindowId"), mainId},
          {QStringLiteral("imagePath"), QStringLiteral("/tmp/照片.png")}}},
    };
    // Each kind appears once in the table. A second settings or mediaPreview case would reuse the
    // open window, whose arguments are still those of its creation, and the comparison would fail.
    for (const Case& c : cases) {
        open(c.type, c.extraArgs);
        Engine* window = engine(c.type);
        ASSERT_NE(window, nullptr);
        const QJsonDocument doc = QJsonDocument::fromJson(window->arguments().toUtf8());
        EXPECT_EQ(doc.object(), c.expected) << window->arguments().toStdString();
    }

    // Without a known main window id the key is left out; extra arguments come last.
    EXPECT_EQ(DesktopWindowManager::creationArguments(WindowType::settings, std::nullopt, {}),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("settings")}}));
    // Coming last means that an extra key replaces a fixed one: the type starts as "settings" and
    // ends as "other".
    EXPECT_EQ(DesktopWindowManager::creationArguments(WindowType::settings, QStringLiteral("7"),
                                                      {{QStringLiteral("type"), QStringLiteral("other")}})
                  .value(QStringLiteral("type")),
              QJsonValue(QStringLiteral("other")));
}

// Names are matched exactly, including case: "Settings" does not close "settings". Both windows
// must stay registered through all the wrong names.
TEST_F(WindowServicesTest, ForgettingIgnoresNamesThatAreNoKind) {
    open(WindowType::settings);
    open(WindowType::imageEditor);
    for (const QString& name : {QString(), QStringLiteral("Settings"), QStringLiteral("logout"), QStringLiteral("main")})
        manager().onChildWindowClosed(name);
    // Takes the same path as the empty name above, but through the main window's handler.
    run(WindowController(main->id()).invokeMethod(QStringLiteral("windowClosed")));  // null argument
    EXPECT_TRUE(manager().isOpen(WindowType::settings));
    EXPECT_TRUE(manager().isOpen(WindowType::imageEditor));

    manager().onChildWindowClosed(QStringLiteral("imageEditor"));
    EXPECT_FALSE(manager().isOpen(WindowType::imageEditor));
    EXPECT_FALSE(manager().getWindowId(WindowType::imageEditor).has_value());
    EXPECT_TRUE(manager().isOpen(WindowType::settings));
}

// closeAll() hides the windows and keeps their ids, so a later open finds the same engines.
TEST_F(WindowServicesTest, CloseAllHidesAndKeepsTheRegistry) {
    open(WindowType::settings);
    open(WindowType::mediaPreview);
    Engine* settings = engine(WindowType::settings);
    Engine* preview = engine(WindowType::mediaPreview);
    // New windows start hidden; without showing them first, the checks after closeAll() would pass
    // even if it did nothing.
    settings->show();
    preview->show();

    run(manager().closeAll());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(engine(WindowType::settings), settings);
    EXPECT_EQ(engine(WindowType::mediaPreview), preview);

    open(WindowType::settings);
    EXPECT_TRUE(settings->isVisible()) << "the hidden window is focused again";
    // The main window, settings and preview: reopening settings made no new engine.
    EXPECT_EQ(windowCount(), 3);
}

// destroyAll() differs from closeAll() in emptying the registry, though here too the engines live
// on in the hub.
TEST_F(WindowServicesTest, DestroyAllForgetsAndHidesEvenWhenWindowsAreGone) {
    open(WindowType::settings);
    open(WindowType::imageEditor);
    Engine* settings = engine(WindowType::settings);
    settings->show();
    run(manager().destroyAll());
    EXPECT_FALSE(manager().isOpen(WindowType::settings));
    EXPECT_FALSE(manager().isOpen(WindowType::imageEditor));
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(MultiWindow::instance().engine(settings->id()), settings) << "closing hides, the engine stays";

    // The registry is empty now, so both opens create new engines beside the two old ones.
    open(WindowType::settings);
    open(WindowType::imageEditor);
    // Deleting an engine removes it from the hub but not from the manager, which now holds two ids
    // that lead nowhere. destroyAll() must still finish and clear them.
    delete engine(WindowType::settings);
    delete engine(WindowType::imageEditor);
    run(manager().destroyAll());
    EXPECT_FALSE(manager().isOpen(WindowType::settings));
    EXPECT_FALSE(manager().isOpen(WindowType::imageEditor));

    // Hiding or focusing a window that is gone changes nothing either.
    open(WindowType::settings);
    // The id is kept for comparison: the manager goes on holding it after the engine is deleted,
    // so the last open takes the reuse path and registers no other window.
    const auto id = manager().getWindowId(WindowType::settings);
    delete engine(WindowType::settings);
    run(manager().closeAll());
    open(WindowType::settings);
    EXPECT_EQ(manager().getWindowId(WindowType::settings), id);
}

// Separates two layers of methods: those answered at engine level, such as focus and
// window_center, and those passed on to an application handler if one is set.
TEST_F(WindowServicesTest, EngineLevelMethodsAndTheApplicationHandler) {
    open(WindowType::settings);
    open(WindowType::mediaPreview);
    Engine* settings = engine(WindowType::settings);
    Engine* preview = engine(WindowType::mediaPreview);
    const WindowController settingsWindow = WindowController::of(*settings);

    EXPECT_TRUE(run(WindowControllerExtension::focus(settingsWindow)).ok());
    EXPECT_TRUE(settings->isVisible());

    settings->setSize(QSize(200, 100));
    // Starts in the corner, so that centring has to move the window.
    settings->window()->move(0, 0);
    EXPECT_TRUE(run(settingsWindow.invokeMethod(QStringLiteral("window_center"))).ok());
    const QPoint screenCenter = settings->window()->screen()->availableGeometry().center();
    // Allows two pixels in total because centres are rounded to whole pixels: a rectangle 200 wide
    // at x 0 has its centre at 99.
    EXPECT_LE((settings->window()->frameGeometry().center() - screenCenter).manhattanLength(), 2);

    EXPECT_TRUE(run(WindowControllerExtension::close(settingsWindow)).ok());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(MultiWindow::instance().engine(settings->id()), settings);

    // No application handler in the settings window: not implemented, named.
    for (const QString& method : {QStringLiteral("logout"), QStringLiteral("updateMediaPreview")}) {
        // The error message carries the method name, so a caller can see which call found no
        // handler. updateMediaPreview is refused here although the preview window accepts it.
        const MethodReply reply = run(settingsWindow.invokeMethod(method, QJsonObject{}));
        ASSERT_TRUE(reply.isNotImplemented());
        EXPECT_EQ(reply.error().message, QStringLiteral("Not implemented: ") + method);
    }

    // The media preview's handler gets its methods; the engine-level ones never reach it.
    received.clear();
    const MethodReply handled = run(WindowController::of(*preview).invokeMethod(QStringLiteral("prependMedia"),
                                                                                 QJsonObject{{QStringLiteral("mediaList"), QJsonArray{}}}));
    EXPECT_TRUE(handled.ok());
    run(WindowControllerExtension::focus(WindowController::of(*preview)));
    // Two calls went to the preview, prependMedia and the focus, but only the first was passed on
    // to its handler.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].windowId, preview->id());
    EXPECT_EQ(received[0].method, QStringLiteral("prependMedia"));

    // An engine that never installed the engine-level handler answers nothing itself.
    EXPECT_FALSE(WindowControllerExtension::doCustomInitialize(WindowController(QStringLiteral("999"))));
}

// Follows a failed set-up: the entry reports false, the main window is sent windowClosed with the
// kind's name, and its handler makes the manager forget the window.
TEST_F(WindowServicesTest, FailingSecondarySetUpNeverBecomesAMainWindow) {
    failingKinds = {WindowType::imageEditor};
    // Calls the manager directly instead of the open() helper, whose settle() would let the
    // failing set-up run and clear the registration before the id could be read.
    run(manager().open(WindowType::imageEditor, {{QStringLiteral("imagePath"), QStringLiteral("/tmp/a.png")}}));
    const auto id = manager().getWindowId(WindowType::imageEditor);
    ASSERT_TRUE(id) << "creation itself succeeded";

    ASSERT_TRUE(waitUntil([&] { return !manager().isOpen(WindowType::imageEditor); }));
    const auto toMain = receivedBy(main->id());
    ASSERT_EQ(toMain.size(), 1u);
    EXPECT_EQ(toMain[0].method, QStringLiteral("windowClosed"));
    EXPECT_EQ(toMain[0].arguments, QJsonValue(QStringLiteral("imageEditor")));

    // The failed engine is forgotten by the manager but still in the hub, hidden, and the main
    // window's role and entry count are untouched.
    Engine* failed = MultiWindow::instance().engine(*id);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->isMain());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(MultiWindow::instance().mainWindow(), main);
    EXPECT_EQ(manager().mainWindowId(), main->id());
    EXPECT_EQ(mainEntryRuns, 1);

    // The next open creates a new window, which works.
    failingKinds.clear();
    // The registration was cleared by the failure, so the new editor gets an id of its own while
    // the failed engine keeps the old one.
    open(WindowType::imageEditor);
    EXPECT_TRUE(manager().isOpen(WindowType::imageEditor));
    EXPECT_NE(manager().getWindowId(WindowType::imageEditor), id);
}

}  // namespace
}  // namespace velora
