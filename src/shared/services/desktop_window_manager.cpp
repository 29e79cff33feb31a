/*
 * Opens, finds and ends the secondary windows from the main window's side. Settings and media
 * preview have one id each in windowIds_, so opening them again reuses the window; image editors
 * may be many and live in editors_, each with the callback for its result. An id is recorded only
 * after create has succeeded, and goes when a close report arrives, an editor delivers its result
 * or destroyAll runs. Calls to other windows are awaited and their failures logged, so one
 * unreachable window does not stop the rest.
 */
#include "shared/services/desktop_window_manager.h"

#include "shared/services/global_audio_player.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "platform/logging/log_util.h"

#include <QJsonDocument>

#include <algorithm>

namespace velora {

namespace {
// These texts serve as the "type" creation argument, as the name a window kind is registered under
// and as the name in a close report, so the sides agree only while they all go through this table.
constexpr std::pair<WindowType, const char*> kTypeNames[] = {
    {WindowType::settings, "settings"},
    {WindowType::mediaPreview, "mediaPreview"},
    {WindowType::imageEditor, "imageEditor"},
};

// A failure means that the window is gone; the registry stays as it is.
QCoro::Task<> tryFocus(QString windowId) {
    // The id is a by-value parameter in these helpers, so the coroutine owns it and a registry
    // change during the wait cannot leave it dangling.
    auto call = WindowController(windowId).invokeMethod(QStringLiteral("window_focus"));
    const MethodReply reply = co_await call;
    if (!reply.ok()) Log::w(QStringLiteral("DesktopWindowManager: focus of window ") + windowId + QStringLiteral(" failed: ") + reply.describe());
}

QCoro::Task<> tryHide(QString windowId) {
    auto call = WindowController(windowId).hide();
    const MethodReply reply = co_await call;
    if (!reply.ok()) Log::w(QStringLiteral("DesktopWindowManager: hiding window ") + windowId + QStringLiteral(" failed: ") + reply.describe());
}

QCoro::Task<> tryClose(QString windowId) {
    auto call = WindowController(windowId).invokeMethod(QStringLiteral("window_close"));
    const MethodReply reply = co_await call;
    if (!reply.ok()) Log::w(QStringLiteral("DesktopWindowManager: closing window ") + windowId + QStringLiteral(" failed: ") + reply.describe());
}

// A secondary window whose set-up failed tells the main window that it closed.
QCoro::Task<> reportSetUpFailure(QString mainWindowId, QString kind) {
    auto call = WindowController(mainWindowId).invokeMethod(QStringLiteral("windowClosed"), kind);
    const MethodReply reply = co_await call;
    if (!reply.ok()) Log::w(QStringLiteral("DesktopWindowManager: reporting the failed ") + kind + QStringLiteral(" window failed: ") + reply.describe());
}

void onSetUpFailed(Engine* engine, const QString& kind) {
    // Arguments that are not a JSON object parse to an empty one, and the id known to this manager
    // is used. An id in the arguments takes precedence, since it was put there by the window that
    // asked for the creation.
    const QJsonObject args = QJsonDocument::fromJson(engine->arguments().toUtf8()).object();
    const QJsonValue fromArgs = args.value(QStringLiteral("mainWindowId"));
    std::optional<QString> mainId = DesktopWindowManager::instance().mainWindowId();
    if (fromArgs.isString()) mainId = fromArgs.toString();
    // Without a known main window there is nobody to tell, and a window does not report to itself.
    if (!mainId || *mainId == engine->id()) return;
    // Not awaited, because this is a plain callback; the coroutine keeps its own copies of both
    // texts.
    reportSetUpFailure(*mainId, kind);
}
}  // namespace

QString windowTypeName(WindowType type) {
    for (const auto& [t, name] : kTypeNames) {
        if (t == type) return QString::fromLatin1(name);
    }
    return {};
}

std::optional<WindowType> windowTypeFromName(const QString& name) {
    for (const auto& [t, n] : kTypeNames) {
        if (name == QLatin1String(n)) return t;
    }
    return std::nullopt;
}

DesktopWindowManager& DesktopWindowManager::instance() {
    static DesktopWindowManager manager;
    return manager;
}

QJsonObject DesktopWindowManager::creationArguments(WindowType type, const std::optional<QString>& mainWindowId,
                                                    const QJsonObject& extraArgs) {
    QJsonObject args;
    args.insert(QStringLiteral("type"), windowTypeName(type));
    if (mainWindowId) args.insert(QStringLiteral("mainWindowId"), *mainWindowId);
    // Added last, so an extra argument named "type" or "mainWindowId" replaces the value set
    // above.
    for (auto it = extraArgs.begin(); it != extraArgs.end(); ++it) args.insert(it.key(), it.value());
    return args;
}

QCoro::Task<> DesktopWindowManager::open(WindowType type, QJsonObject extraArgs) {
    // Settings are focused when already open, while a media preview is also given the new media.
    // For an image editor the registered id is not used: each call opens another one, here without
    // a callback for its result.
    const std::optional<QString> registered = getWindowId(type);
    switch (type) {
    case WindowType::settings:
        if (registered) {
            co_await tryFocus(*registered);
        } else {
            co_await create(type, std::move(extraArgs));
        }
        break;
    case WindowType::mediaPreview:
        if (registered) {
            co_await updateMediaPreview(*registered, std::move(extraArgs));
        } else {
            co_await create(type, std::move(extraArgs));
        }
        break;
    case WindowType::imageEditor:
        co_await openImageEditor(extraArgs.value(QStringLiteral("imagePath")).toString(), {});
        break;
    }
}

QCoro::Task<std::optional<QString>> DesktopWindowManager::openImageEditor(QString imagePath,
                                                                          ImageEditorResult onResult) {
    // When the window cannot be created, nothing is registered, `onResult` is dropped without
    // being called and the caller gets no id. An empty `onResult` is still registered, so that the
    // window counts as open.
    QJsonObject arguments;
    arguments.insert(QStringLiteral("imagePath"), imagePath);
    auto creating = create(WindowType::imageEditor, std::move(arguments));
    const std::optional<QString> id = co_await creating;
    // Registered before the window's set-up runs, so no result can come first.
    if (id) editors_.emplace_back(*id, std::move(onResult));
    co_return id;
}

bool DesktopWindowManager::deliverImageEditorResult(const QString& windowId, std::optional<QString> editedPath) {
    // The entry is removed on delivery, so a second result from the same window finds nothing and
    // returns false. True means that the window was known, even if its callback is empty.
    const auto it = std::find_if(editors_.begin(), editors_.end(), [&](const auto& e) { return e.first == windowId; });
    if (it == editors_.end()) return false;
    // Taken out first: the callback may open the next editor.
    const ImageEditorResult callback = std::move(it->second);
    editors_.erase(it);
    if (callback) callback(std::move(editedPath));
    return true;
}

QStringList DesktopWindowManager::openImageEditors() const {
    QStringList ids;
    for (const auto& [id, callback] : editors_) ids.append(id);
    return ids;
}

QCoro::Task<> DesktopWindowManager::updateMediaPreview(QString windowId, QJsonObject extraArgs) {
    QJsonObject update;
    // All four keys are sent, with null for one that was not given: with only "mediaList" and
    // "currentIndex" passed, "conversationID" and "restrictToSameMediaType" go out as null. The
    // receiver can thus tell that a value is absent instead of keeping the one from the previous
    // media. Other extra arguments are not forwarded.
    for (const char* key : {"mediaList", "currentIndex", "conversationID", "restrictToSameMediaType"}) {
        const QString k = QString::fromLatin1(key);
        const QJsonValue v = extraArgs.value(k);
        update.insert(k, v.isUndefined() ? QJsonValue() : v);
    }
    WindowController window(windowId);
    auto updateCall = window.invokeMethod(QStringLiteral("updateMediaPreview"), update);
    const MethodReply updated = co_await updateCall;
    // The focus is skipped after a failed update, so a preview still showing the old media is not
    // brought to the front.
    if (!updated.ok()) {
        Log::w(QStringLiteral("DesktopWindowManager: updateMediaPreview failed: ") + updated.describe());
        co_return;
    }
    auto focusCall = window.invokeMethod(QStringLiteral("window_focus"));
    const MethodReply focused = co_await focusCall;
    if (!focused.ok()) Log::w(QStringLiteral("DesktopWindowManager: focus of the media preview failed: ") + focused.describe());
}

QCoro::Task<std::optional<QString>> DesktopWindowManager::create(WindowType type, QJsonObject extraArgs) {
    // mainWindowId_ goes into the arguments so that the new window knows whom to report to; it
    // must be set before a window is opened, or the key is left out.
    const QJsonObject args = creationArguments(type, mainWindowId_, extraArgs);
    const QString text = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    auto creating = MultiWindow::instance().createWindow(text);
    const std::optional<QString> id = co_await creating;
    if (!id) {
        Log::e(QStringLiteral("DesktopWindowManager: creating the ") + windowTypeName(type) +
               QStringLiteral(" window failed"));
        co_return std::nullopt;
    }
    GlobalAudioPlayer::secondaryWindowCreated = true;
    // Editors are many at once and are known by their results' callbacks.
    if (type != WindowType::imageEditor) setWindowId(type, *id);
    Log::i(QStringLiteral("DesktopWindowManager: created the ") + windowTypeName(type) + QStringLiteral(" window ") + *id);
    co_return id;
}

void DesktopWindowManager::setWindowId(WindowType type, const QString& id) {
    // Replaces an existing id in place, which keeps at most one entry for a type; getWindowId
    // relies on this when it returns the first match.
    for (auto& entry : windowIds_) {
        if (entry.first == type) {
            entry.second = id;
            return;
        }
    }
    windowIds_.emplace_back(type, id);
}

QCoro::Task<> DesktopWindowManager::closeAll() {
    // A copy is walked because a close report may change windowIds_ during each wait. The windows
    // are only hidden and stay registered, so a later open of the settings focuses the existing
    // window instead of creating one. Editors are left alone.
    const auto windows = windowIds_;
    for (const auto& [type, id] : windows) co_await tryHide(id);
}

QCoro::Task<> DesktopWindowManager::destroyAll() {
    // Both registries are emptied before the first wait. Close reports and editor results that
    // arrive while the windows are ending then find no entry, and a window opened meanwhile is not
    // lost from the registry when this finishes.
    const auto windows = std::move(windowIds_);
    windowIds_.clear();
    // Editors still open end without handing anything on.
    const auto editors = std::move(editors_);
    // A moved-from container has no promised content, so it is cleared explicitly.
    editors_.clear();
    for (const auto& [type, id] : windows) co_await tryClose(id);
    for (const auto& [id, callback] : editors) {
        auto ending = MultiWindow::instance().destroyWindow(id);
        const MethodReply reply = co_await ending;
        if (!reply.ok()) Log::w(QStringLiteral("DesktopWindowManager: ending editor window ") + id + QStringLiteral(" failed: ") + reply.describe());
    }
}

void DesktopWindowManager::onChildWindowClosed(const QString& name) {
    const auto type = windowTypeFromName(name);
    if (!type) return;
    // An editor reports this only when its set-up failed, right after it
    // was opened: the newest one goes, the others keep their destinations.
    if (*type == WindowType::imageEditor && !editors_.empty()) editors_.pop_back();
    // Has no effect for an editor, as create does not put editors into windowIds_.
    std::erase_if(windowIds_, [&](const auto& entry) { return entry.first == *type; });
}

bool DesktopWindowManager::isOpen(WindowType type) const { return getWindowId(type).has_value(); }

std::optional<QString> DesktopWindowManager::getWindowId(WindowType type) const {
    // Of the editors, the newest still open.
    if (type == WindowType::imageEditor)
        return editors_.empty() ? std::nullopt : std::optional<QString>(editors_.back().first);
    for (const auto& [t, id] : windowIds_) {
        if (t == type) return id;
    }
    return std::nullopt;
}

void DesktopWindowManager::setCustomMethodHandler(const Engine* engine, MethodHandler handler) {
    if (!engine) return;
    auto& handlers = instance().customHandlers_;
    // An empty handler removes the entry. The signal is connected only when no handler is held for
    // the engine, so replacing one does not add another connection. The id is copied into the
    // lambda because the Engine part of the object is already destroyed when `destroyed` is
    // emitted.
    if (handler) {
        if (!handlers.contains(engine->id())) {
            // An ended window takes its handler with it.
            QObject::connect(engine, &QObject::destroyed, [id = engine->id()] { instance().customHandlers_.remove(id); });
        }
        handlers.insert(engine->id(), std::move(handler));
    } else
        handlers.remove(engine->id());
}

MethodHandler DesktopWindowManager::customMethodHandler(const Engine* engine) {
    // A null engine and one without a handler both give an empty function, which the caller must
    // test before calling.
    return engine ? instance().customHandlers_.value(engine->id()) : MethodHandler();
}

void DesktopWindowManager::registerWindowKind(WindowType type, std::function<QCoro::Task<bool>(Engine*)> entry) {
    MultiWindow& hub = MultiWindow::instance();
    // Set again with each kind; it is the same function, so the order and number of registrations
    // do not matter.
    hub.setSetUpFailedHandler(onSetUpFailed);
    hub.registerWindowKind(windowTypeName(type), std::move(entry));
}

void DesktopWindowManager::resetForTest() {
    // Only forgets the records; no window is closed and no editor callback is called.
    windowIds_.clear();
    mainWindowId_.reset();
    editors_.clear();
    customHandlers_.clear();
}

}  // namespace velora
