#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>

namespace velora {

// The multi-window hub: creates the engines of the process and carries named
// method calls between them, addressed by window id. Arguments and replies
// pass through MethodCodec; every answer arrives on a later turn of the UI
// event loop, never inside the call.
//
// Only the engine created without creation arguments (createMainWindow) is the
// main window. A secondary window's creation arguments are a JSON object whose
// "type" names the window kind; the application registers one entry per kind,
// so the hub knows no window's purpose.
class MultiWindow : public QObject {
    Q_OBJECT
public:
    // Sets up a new engine's window and starts its application; false when the
    // set-up failed.
    using WindowEntry = std::function<QCoro::Task<bool>(Engine*)>;
    // Told when a secondary window's set-up failed (after the hub logged it
    // and hid the window); `kind` is empty when the arguments named none.
    using SetUpFailedHandler = std::function<void(Engine*, const QString& kind)>;
    // Told of every new secondary window's engine before its entry runs (the
    // host registers its native channels there).
    using WindowCreatedHook = std::function<void(Engine*)>;

    static constexpr auto kKindKey = "type";

    static MultiWindow& instance();

    void setMainWindowEntry(WindowEntry entry) { mainEntry_ = std::move(entry); }
    void registerWindowKind(const QString& kind, WindowEntry entry);
    void setSetUpFailedHandler(SetUpFailedHandler handler) { setUpFailed_ = std::move(handler); }
    void setWindowCreatedHook(WindowCreatedHook hook) { windowCreated_ = std::move(hook); }

    // Creates the main window's engine and starts its entry on a later turn.
    // There is one main window: a second call creates nothing and answers nullptr.
    Engine* createMainWindow();

    // Creates a secondary window, hidden at launch, with the creation-argument
    // text (which must not be empty: that would be the main window's).
    // Answers the new window's id; its set-up starts on a later turn. An
    // unknown kind leaves the engine without an application. When the
    // arguments are no JSON object or the kind's entry fails, the failure is
    // logged, the window hidden and the set-up-failed handler told; it never
    // becomes a main window.
    QCoro::Task<std::optional<QString>> createWindow(QString arguments);

    Engine* engine(const QString& windowId) const;
    Engine* mainWindow() const { return main_; }
    QStringList windowIds() const;

    // Calls `method` on the window `windowId`. Fails with WINDOW_NOT_FOUND when
    // there is no such window and with NOT_IMPLEMENTED when it has no handler.
    QCoro::Task<MethodReply> invokeMethod(QString windowId, QString method, QJsonValue arguments = QJsonValue());

    // The facility's own hide of a window, addressed by id.
    QCoro::Task<MethodReply> hide(QString windowId);

    // Ends a secondary window for good: it hides at once and goes with
    // everything in it once the current event is handled; calls addressed to
    // its id fail from then on. The main window is never ended this way.
    QCoro::Task<MethodReply> destroyWindow(QString windowId);

    // Tests: destroys every engine and forgets the entries, the handler and the hook.
    void resetForTest();

private:
    MultiWindow() = default;
    Engine* newEngine(const QString& arguments, bool main);
    QCoro::Task<> runMainEntry(QPointer<Engine> engine);
    QCoro::Task<> runSetUp(QPointer<Engine> engine);
    void setUpFailed(Engine* engine, const QString& kind, const QString& reason);

    quint64 nextId_ = 0;
    std::map<quint64, QPointer<Engine>> engines_;  // by creation order
    QPointer<Engine> main_;
    WindowEntry mainEntry_;
    QHash<QString, WindowEntry> kinds_;
    SetUpFailedHandler setUpFailed_;
    WindowCreatedHook windowCreated_;
};

}  // namespace velora
