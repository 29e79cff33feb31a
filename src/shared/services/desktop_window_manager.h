#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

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
    // focused; media preview: updated and focused). Never fails: failures are
    // logged. Image editors are opened by openImageEditor.
    QCoro::Task<> open(WindowType type, QJsonObject extraArgs = {});
    // Opens a new image-editor window over `imagePath`. That window's result,
    // and only its, goes to `onResult`, however many editors are open; the
    // window's id, or nothing when it could not be created.
    QCoro::Task<std::optional<QString>> openImageEditor(QString imagePath, ImageEditorResult onResult);
    // Hands the result of the editor window `windowId` to the callback it was
    // opened with and forgets the window; false when no open editor has that id.
    bool deliverImageEditorResult(const QString& windowId, std::optional<QString> editedPath);
    // The ids of the editor windows whose result is still awaited, in opening order.
    QStringList openImageEditors() const;
    // Hides every registered window, one after another; they stay registered.
    QCoro::Task<> closeAll();
    // Forgets every registered window, then asks each to close (it hides).
    QCoro::Task<> destroyAll();
    // Forgets the window of the kind with that name (of the editors, the
    // newest); other names are ignored.
    void onChildWindowClosed(const QString& name);
    bool isOpen(WindowType type) const;
    // For image editors: the newest still open.
    std::optional<QString> getWindowId(WindowType type) const;

    const std::optional<QString>& mainWindowId() const { return mainWindowId_; }
    void setMainWindowId(std::optional<QString> id) { mainWindowId_ = std::move(id); }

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
    QCoro::Task<std::optional<QString>> create(WindowType type, QJsonObject extraArgs);
    QCoro::Task<> updateMediaPreview(QString windowId, QJsonObject extraArgs);
    void setWindowId(WindowType type, const QString& id);

    std::vector<std::pair<WindowType, QString>> windowIds_;  // in registration order
    std::optional<QString> mainWindowId_;
    std::vector<std::pair<QString, ImageEditorResult>> editors_;  // by window id, in opening order
    QHash<QString, MethodHandler> customHandlers_;  // by engine id
};

}  // namespace velora
