/*
 * Sets up a main window whose calls are logged, and opens secondary windows showing a widget
 * chosen by the test. openWindow leaves that widget in a shared static slot, registers placeRoot
 * as the start routine for the kind, then opens the window; placeRoot takes the widget out again.
 * The slot holds one widget, so openings must not overlap.
 */
#include "window_fixture.h"

#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/window_controller_extention.h"
#include "test_util.h"

namespace velora::test {

namespace {
// Both parameters are taken by value so the coroutine frame owns them and the log outlives the
// handler that started it.
QCoro::Task<MethodReply> record(std::shared_ptr<CallLog> log, MethodCall call) {
    log->calls.append(call);
    co_return MethodReply::success();
}

// QPointer turns null if the widget is destroyed before a window picks it up.
QPointer<QWidget>& nextRoot() {
    static QPointer<QWidget> root;
    return root;
}

// Places the root the test prepared into the new window.
QCoro::Task<bool> placeRoot(Engine* engine) {
    WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
    if (QWidget* root = nextRoot()) engine->setRoot(root);
    // Emptying the slot keeps a later window from reusing this widget, and also satisfies the wait
    // in openWindow.
    nextRoot() = nullptr;
    engine->show();
    co_return true;
}
}  // namespace

QStringList CallLog::methods() const {
    QStringList names;
    for (const MethodCall& call : calls) names.append(call.method);
    return names;
}

MethodHandler recordingHandler(std::shared_ptr<CallLog> log) {
    return [log](MethodCall call) { return record(log, std::move(call)); };
}

void WindowsFixture::SetUp() {
    main_ = MultiWindow::instance().createMainWindow();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(WindowControllerExtension::doCustomInitialize(WindowController::of(*main_)));
    DesktopWindowManager::setCustomMethodHandler(main_, recordingHandler(mainLog_));
    DesktopWindowManager::instance().setMainWindowId(main_->id());
}

void WindowsFixture::TearDown() {
    DesktopWindowManager::instance().resetForTest();
    MultiWindow::instance().resetForTest();
}

Engine* WindowsFixture::openWindow(const QString& kindName, QWidget* root) {
    const std::optional<WindowType> type = windowTypeFromName(kindName);
    if (!type) return nullptr;
    nextRoot() = root;
    DesktopWindowManager::registerWindowKind(*type, placeRoot);
    DesktopWindowManager& windows = DesktopWindowManager::instance();
    std::optional<QString> id;
    // Image editors are identified by the id their own open call returns; other kinds are looked
    // up by type afterwards.
    if (*type == WindowType::imageEditor) {
        id = run(windows.openImageEditor(QString(), [this](std::optional<QString> path) { editorResults_.append(path); }));
    } else {
        run(windows.open(*type));
        id = windows.getWindowId(*type);
    }
    if (!id) return nullptr;
    Engine* engine = MultiWindow::instance().engine(*id);
    // With a null root the slot is already empty, so this condition holds at once.
    waitUntil([engine] { return engine->root() != nullptr || !nextRoot(); });
    return engine;
}

}  // namespace velora::test
