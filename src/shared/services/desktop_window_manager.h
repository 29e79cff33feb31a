#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

// The kinds of secondary window, in this order. A kind travels between
// windows by its name.
enum class WindowType { settings, mediaPreview, imageEditor };

QString windowTypeName(WindowType type);
std::optional<WindowType> windowTypeFromName(const QString& name);

// The registry through which the main window opens, reuses, hides and forgets
// its secondary windows, and through which every window knows the main
// window's id. All windows run in this process, so there is one registry;
// the application handler slot is per engine.
class DesktopWindowManager {
public:
    using ImageEditorResult = std::function<void(std::optional<QString> editedPath)>;

    static DesktopWindowManager& instance();

    // Creates the window of that kind, or reuses the registered one (settings:
    // focused; media preview: updated and focused; image editor: always a new
    // window). Never fails: failures are logged.
    QCoro::Task<> open(WindowType type, QJsonObject extraArgs = {});
    // Hides every registered window, one after another; they stay registered.
    QCoro::Task<> closeAll();
    // Forgets every registered window, then asks each to close (it hides).
    QCoro::Task<> destroyAll();
    // Forgets the window of the kind with that name; other names are ignored.
    void onChildWindowClosed(const QString& name);
    bool isOpen(WindowType type) const;
    std::optional<QString> getWindowId(WindowType type) const;

    const std::optional<QString>& mainWindowId() const { return mainWindowId_; }
    void setMainWindowId(std::optional<QString> id) { mainWindowId_ = std::move(id); }

    const ImageEditorResult& onImageEditorResult() const { return onImageEditorResult_; }
    void setOnImageEditorResult(ImageEditorResult callback) { onImageEditorResult_ = std::move(callback); }

    // The slot of an engine's application handler for the window methods that
    // the engine-level handler does not answer itself.
    static void setCustomMethodHandler(const Engine* engine, MethodHandler handler);
    static MethodHandler customMethodHandler(const Engine* engine);

    // The creation arguments of a new window: "type", "mainWindowId" when
    // known, then every extra argument.
    static QJsonObject creationArguments(WindowType type, const std::optional<QString>& mainWindowId,
                                         const QJsonObject& extraArgs);

    // Registers the entry of a window kind with the multi-window hub. A window
    // whose set-up fails reports "windowClosed" with its kind to the main window.
    static void registerWindowKind(WindowType type, std::function<QCoro::Task<bool>(Engine*)> entry);

    void resetForTest();

private:
    DesktopWindowManager() = default;
    QCoro::Task<> create(WindowType type, QJsonObject extraArgs);
    QCoro::Task<> updateMediaPreview(QString windowId, QJsonObject extraArgs);
    void setWindowId(WindowType type, const QString& id);

    std::vector<std::pair<WindowType, QString>> windowIds_;  // in registration order
    std::optional<QString> mainWindowId_;
    ImageEditorResult onImageEditorResult_;
    QHash<QString, MethodHandler> customHandlers_;  // by engine id
};

}  // namespace velora
