/*
 * Tests the hub that creates engines and routes method calls to them by window id, and the named
 * channels that belong to one engine. Calls and creations return tasks that finish later, so a
 * test can hold a task, check that nothing has run yet and then run it. A new window has a further
 * step, its kind's entry, which starts after the id is delivered and has to be waited for
 * separately. Errors come back as coded replies.
 */
#include "platform/windows/method_channel.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "test_util.h"
#include "windows_fixture.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>

namespace velora {
namespace {

using test::run;
using test::waitUntil;

class MultiWindowTest : public test::WindowsFixture {
protected:
    MultiWindow& hub() { return MultiWindow::instance(); }

    // A secondary engine of a kind with no entry: exists, runs nothing.
    Engine* plainWindow() {
        const auto id = run(hub().createWindow(QStringLiteral(R"({"type":"plain"})")));
        // A refused creation gives null, so tests check the pointer before using it.
        return id ? hub().engine(*id) : nullptr;
    }
};

TEST_F(MultiWindowTest, AnswersComeLaterAndBothWaysAreCopies) {
    Engine* target = plainWindow();
    ASSERT_NE(target, nullptr);
    QJsonValue received;
    bool handled = false;
    // Captured by reference and changed after the reply has arrived, to show that the reply holds
    // its own copy.
    QJsonObject kept{{QStringLiteral("answer"), 1}};
    target->setMethodHandler([&](MethodCall call) {
        handled = true;
        received = call.arguments;
        return replyNow(MethodReply::success(kept));
    });

    QJsonObject sent{{QStringLiteral("list"), QJsonArray{1, 2}}, {QStringLiteral("name"), QStringLiteral("a")}};
    auto task = hub().invokeMethod(target->id(), QStringLiteral("m"), sent);
    // The handler runs from the event loop, not inside invokeMethod(); a caller may therefore go
    // on changing its own data right after the call.
    EXPECT_FALSE(task.isReady());
    EXPECT_FALSE(handled) << "the handler ran inside the call";

    // Changed between the call and the handler's run. The handler still sees the list and the name
    // "a", so the arguments were fixed when the call was made.
    sent.insert(QStringLiteral("name"), QStringLiteral("changed after sending"));
    sent.remove(QStringLiteral("list"));
    const MethodReply reply = run(std::move(task));
    EXPECT_EQ(received, QJsonValue(QJsonObject{{QStringLiteral("list"), QJsonArray{1, 2}},
                                               {QStringLiteral("name"), QStringLiteral("a")}}));

    kept.insert(QStringLiteral("answer"), 2);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value().toObject().value(QStringLiteral("answer")).toInt(), 1);
}

// Keeps three outcomes apart: no such window, a window without a handler, and a handler that
// refuses with its own code, message and details.
TEST_F(MultiWindowTest, CodedErrorsReachTheCaller) {
    Engine* silent = plainWindow();
    Engine* refusing = plainWindow();
    ASSERT_TRUE(silent && refusing);
    refusing->setMethodHandler([](MethodCall) {
        return replyNow(MethodReply::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("Invalid count"),
                                             QJsonObject{{QStringLiteral("got"), QStringLiteral("x")}}));
    });

    const MethodReply noWindow = run(hub().invokeMethod(QStringLiteral("999"), QStringLiteral("m")));
    EXPECT_EQ(noWindow.error().code, QLatin1String(MethodErrorCode::kWindowNotFound));
    // Ids are compared as text: "01" is not read as the number 1.
    const MethodReply badId = run(hub().invokeMethod(QStringLiteral("01"), QStringLiteral("m")));
    EXPECT_EQ(badId.error().code, QLatin1String(MethodErrorCode::kWindowNotFound));

    // This window exists, so the answer is not implemented rather than window not found.
    const MethodReply noHandler = run(hub().invokeMethod(silent->id(), QStringLiteral("m")));
    EXPECT_TRUE(noHandler.isNotImplemented());

    const MethodReply refused = run(hub().invokeMethod(refusing->id(), QStringLiteral("m")));
    EXPECT_EQ(refused.error().code, QStringLiteral("INVALID_ARGS"));
    EXPECT_EQ(refused.error().message, QStringLiteral("Invalid count"));
    EXPECT_EQ(refused.error().details.toObject().value(QStringLiteral("got")).toString(), QStringLiteral("x"));

    const MethodReply hidden = run(hub().hide(QStringLiteral("999")));
    EXPECT_EQ(hidden.error().code, QLatin1String(MethodErrorCode::kWindowNotFound));
}

// Creation has two stages: the creator gets the id first, and the entry runs afterwards. Code that
// needs the window's root must wait for the second stage.
TEST_F(MultiWindowTest, SecondaryWindowStartsHiddenAndRunsItsKindAfterAnsweringItsId) {
    QStringList ran;
    hub().registerWindowKind(QStringLiteral("demo"), [&](Engine* engine) {
        ran.append(engine->id());
        engine->setRoot(new QLabel(QStringLiteral("demo")));
        return test::entryResult(true);
    });
    const QString args = QStringLiteral(R"({"type":"demo","mainWindowId":"0"})");
    auto creating = hub().createWindow(args);
    EXPECT_FALSE(creating.isReady());
    const auto id = run(std::move(creating));
    ASSERT_TRUE(id);
    EXPECT_TRUE(ran.isEmpty()) << "the entry ran before the creator got the id";
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 1; }));

    Engine* engine = hub().engine(*id);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(ran.first(), *id);
    EXPECT_FALSE(engine->isMain());
    EXPECT_FALSE(engine->isVisible());
    // The argument text is kept exactly as passed, not rewritten from parsed JSON.
    EXPECT_EQ(engine->arguments(), args);
    // A secondary window does not take the main role, even when there is no main window.
    EXPECT_EQ(hub().mainWindow(), nullptr);
    EXPECT_EQ(Engine::forWidget(engine->root()), engine);
}

TEST_F(MultiWindowTest, OnlyTheWindowWithoutArgumentsIsTheMainWindow) {
    int mainRuns = 0;
    hub().setMainWindowEntry([&](Engine*) {
        ++mainRuns;
        return test::entryResult(true);
    });
    QStringList failures;
    // Logs "id:kind", so the check below can tell which window failed and under what kind.
    hub().setSetUpFailedHandler([&](Engine* engine, const QString& kind) {
        failures.append(engine->id() + QStringLiteral(":") + kind);
    });

    Engine* main = hub().createMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isMain());
    EXPECT_TRUE(main->arguments().isEmpty());
    // A second main window is refused with null while the first exists.
    EXPECT_EQ(hub().createMainWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return mainRuns == 1; }));

    // Empty arguments would be the main window's: refused.
    EXPECT_FALSE(run(hub().createWindow(QString())).has_value());
    // Text made of spaces counts as empty too. Both refusals leave no engine behind, as the id
    // list below shows.
    EXPECT_FALSE(run(hub().createWindow(QStringLiteral("  "))).has_value());
    EXPECT_EQ(hub().windowIds(), QStringList{main->id()});

    // Arguments that are no JSON object: a failed secondary window, hidden.
    const auto broken = run(hub().createWindow(QStringLiteral("not json")));
    ASSERT_TRUE(broken);
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 1; }));
    // The text could not be parsed, so there is no kind to report and the entry ends with the
    // colon.
    EXPECT_EQ(failures.first(), *broken + QStringLiteral(":"));
    Engine* brokenEngine = hub().engine(*broken);
    ASSERT_NE(brokenEngine, nullptr);
    EXPECT_FALSE(brokenEngine->isMain());
    EXPECT_FALSE(brokenEngine->isVisible());
    EXPECT_EQ(hub().mainWindow(), main);
    // Still one run: the broken window did not fall back to the main entry.
    EXPECT_EQ(mainRuns, 1);

    // An unknown kind is no failure: the engine stays empty.
    const auto unknown = run(hub().createWindow(QStringLiteral(R"({"type":"setings"})")));
    ASSERT_TRUE(unknown);
    // Nothing is expected to happen here, so there is no condition to wait for; settle() gives a
    // wrong failure report the time to arrive.
    test::settle();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(hub().engine(*unknown)->root(), nullptr);
}

// Closing through the window system is a request: the window refuses it, stays visible and emits
// closeRequested. Hiding is a separate call through the hub.
TEST_F(MultiWindowTest, ClosingIsRefusedAndReportedAndHideKeepsTheEngine) {
    Engine* engine = plainWindow();
    ASSERT_NE(engine, nullptr);
    QSignalSpy closes(engine, &Engine::closeRequested);
    engine->show();
    // QWidget::close() returns false when the close event was not accepted.
    EXPECT_FALSE(engine->window()->close());
    EXPECT_TRUE(engine->isVisible());
    EXPECT_EQ(closes.count(), 1);

    const MethodReply hidden = run(hub().hide(engine->id()));
    EXPECT_TRUE(hidden.ok());
    EXPECT_FALSE(engine->isVisible());
    EXPECT_EQ(hub().engine(engine->id()), engine);
}

TEST_F(MultiWindowTest, ForWidgetFindsTheEngineOfNestedViewsAndDialogs) {
    Engine* engine = plainWindow();
    ASSERT_NE(engine, nullptr);
    auto* root = new QWidget;
    auto* child = new QLabel(root);
    engine->setRoot(root);
    // A dialog is a top-level window of its own, so its window() is not the engine's; the engine
    // has to be found through its parent widgets.
    auto* dialog = new QDialog(child);
    EXPECT_EQ(Engine::forWidget(child), engine);
    EXPECT_EQ(Engine::forWidget(dialog), engine);
    QWidget stray;
    EXPECT_EQ(Engine::forWidget(&stray), nullptr);

    // A deleted engine is gone from the hub.
    const QString id = engine->id();
    delete engine;
    EXPECT_EQ(hub().engine(id), nullptr);
    EXPECT_FALSE(hub().windowIds().contains(id));
}

// A channel handler is found by engine and name together, not by the MethodChannel object it was
// set on.
TEST_F(MultiWindowTest, ChannelsBelongToOneEngineAndCopyTheirValues) {
    hub().setMainWindowEntry([](Engine*) { return test::entryResult(true); });
    Engine* main = hub().createMainWindow();
    Engine* other = plainWindow();
    ASSERT_TRUE(main && other);

    QJsonValue received;
    MethodChannel host(QStringLiteral("com.velora/app_badge"), main);
    host.setMethodCallHandler([&](MethodCall call) {
        received = call.arguments;
        if (call.method != QLatin1String("setBadgeCount")) return replyNow(MethodReply::notImplemented());
        return replyNow(MethodReply::success(true));
    });

    QJsonObject args{{QStringLiteral("count"), 3}};
    // A second object with the same name and engine reaches the handler set on host.
    const MethodChannel app(QStringLiteral("com.velora/app_badge"), main);
    auto call = app.invokeMethod(QStringLiteral("setBadgeCount"), args);
    EXPECT_FALSE(call.isReady());
    // The call is already on its way with count 3; the 99 must not reach the handler.
    args.insert(QStringLiteral("count"), 99);
    const MethodReply reply = run(std::move(call));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value(), QJsonValue(true));
    EXPECT_EQ(received.toObject().value(QStringLiteral("count")).toInt(), 3);

    // Here the handler is found and declines the method itself; the cases below give the same
    // answer because no handler is found.
    EXPECT_TRUE(run(app.invokeMethod(QStringLiteral("clear"))).isNotImplemented());
    // The same name on another engine, or a channel nobody registered: not implemented.
    EXPECT_TRUE(run(MethodChannel(QStringLiteral("com.velora/app_badge"), other)
                        .invokeMethod(QStringLiteral("setBadgeCount"), args))
                    .isNotImplemented());
    EXPECT_TRUE(run(MethodChannel(QStringLiteral("com.velora/splash"), main).invokeMethod(QStringLiteral("removeSplash")))
                    .isNotImplemented());

    // A null handler removes the registration, so a method that worked before is now not
    // implemented.
    host.setMethodCallHandler(nullptr);
    EXPECT_TRUE(run(app.invokeMethod(QStringLiteral("setBadgeCount"), args)).isNotImplemented());
}

}  // namespace
}  // namespace velora
