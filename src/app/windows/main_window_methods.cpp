/*
 * Answers the requests that other windows send to the main window. One coroutine picks a handler
 * by method name; handlers that take an argument check its JSON type before they act on storage,
 * hooks or shared state, and each request ends in a MethodReply. The state container is held
 * through a guarded pointer and tested before use, because a request may still be running when the
 * container goes. The hooks are optional: an empty one is skipped and the request still succeeds.
 * Work that has to wait, such as sign-out or a message search, is awaited before the reply is
 * given.
 */
#include "app/windows/main_window_methods.h"

#include "platform/router/global_key_service.h"
#include "im/im_managers/search_manager.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "domain/chat/chat_message.h"
#include "domain/chat/media_item.h"
#include "shared/preferences/chat_background_provider.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "shared/update/desktop_update_util.h"
#include "platform/logging/log_util.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace velora {

namespace {

using Hooks = std::shared_ptr<const MainWindowMethodHooks>;

const QString kInvalidArgument = QStringLiteral("INVALID_ARGUMENT");
const QString kUnsupported = QStringLiteral("UNSUPPORTED");

MethodReply invalid(const QString& message) { return MethodReply::failure(kInvalidArgument, message); }

// An optional text field of an object: absent and null read as nothing; any
// other type is refused.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out) {
    // `out` is written only when text is found, so callers pass an empty optional and read
    // "nothing" from it afterwards. Empty text counts as found: {"path": ""} leaves a present but
    // empty string, {"path": null} leaves no value, and {"path": 5} returns false.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

// A name that is not text is passed over with success, so the closing window never gets an error
// for it.
MethodReply windowClosed(const QJsonValue& argument, const Hooks& hooks) {
    if (!argument.isString()) return MethodReply::success();
    DesktopWindowManager::instance().onChildWindowClosed(argument.toString());
    // A settings window closed in the middle of recording a shortcut must not
    // leave the global hot keys paused.
    if (argument.toString() == QLatin1String("settings") && hooks->setHotkeysPaused) hooks->setHotkeysPaused(false);
    return MethodReply::success();
}

// With no context there is nowhere to show a prompt, so the request ends in success without a
// check.
MethodReply checkUpdate() {
    QWidget* context = GlobalKeyService::navigatorKey().currentContext();
    if (!context) return MethodReply::success();
    // The answer shows in the main window, which comes to the front as the
    // settings window that asked goes away: hidden, it would show it to nobody.
    if (Engine* engine = Engine::forWidget(context)) engine->focus();
    // Not awaited: the check shows its own prompt or failure toast.
    DesktopUpdateUtil::checkAndPrompt(context);
    // Sent before the check has an outcome: success means only that it was started.
    return MethodReply::success();
}

MethodReply installUpdate(const QJsonValue& argument) {
    // A plain value, a missing packagePath and one that is not text all become an empty string
    // here and are refused as invalid. A path that is present gets the other code, so the sender
    // can tell a malformed request from an unsupported one.
    const QString path = argument.isObject() ? argument.toObject().value(QStringLiteral("packagePath")).toString()
                                             : QString();
    if (path.isEmpty()) return invalid(QStringLiteral("packagePath is required"));
    // Updates are offered through their download page; a package named by
    // another window is never run, and the session is left as it is.
    Log::i(QStringLiteral("[WindowsUpdate] Install request from settings refused"));
    return MethodReply::failure(kUnsupported, QStringLiteral("Installing an update package is not supported"));
}

MethodReply setFontSize(const QJsonValue& argument, const Hooks& hooks) {
    // JSON has one number type, so 14 and 14.5 both pass, while the text "14" and null are
    // refused.
    if (!argument.isDouble()) return invalid(QStringLiteral("fontSize is required"));
    if (hooks->setFontSize) hooks->setFontSize(argument.toDouble());
    return MethodReply::success();
}

// The pointer and the argument are taken by value so that they live in the coroutine's own frame
// across the await.
QCoro::Task<MethodReply> setChatBackground(QPointer<ProviderContainer> container, QJsonValue argument) {
    if (argument.isNull() || argument.isUndefined()) co_return MethodReply::success();
    if (!argument.isObject()) co_return invalid(QStringLiteral("chat background must be an object"));
    const QJsonObject object = argument.toObject();
    std::optional<QString> type;
    std::optional<QString> path;
    const QJsonValue dark = object.value(QStringLiteral("isDarkImage"));
    // All three fields are checked before anything is changed, so one wrong type leaves the whole
    // background as it was.
    if (!optionalText(object, QStringLiteral("type"), type) || !optionalText(object, QStringLiteral("path"), path) ||
        !(dark.isUndefined() || dark.isNull() || dark.isBool()))
        co_return invalid(QStringLiteral("chat background fields have the wrong type"));
    // Tested after the checks, so a malformed request is refused even when the container is gone;
    // a valid one then succeeds without effect.
    if (!container) co_return MethodReply::success();
    // Stays empty unless a boolean was sent, which keeps "not stated" apart from false. An empty
    // object {} therefore passes on "default", an empty path and no darkness value.
    std::optional<bool> isDark;
    if (dark.isBool()) isDark = dark.toBool();
    auto updating = container->read(chatBackgroundProvider)
                        ->updateFromCrossWindow(type.value_or(QStringLiteral("default")), path.value_or(QString()),
                                                isDark);
    co_await updating;
    co_return MethodReply::success();
}

MethodReply lockPasswordUpdated(const QJsonValue& argument) {
    UserStorage& storage = UserStorage::instance();
    // Null is the request to remove the lock, not a missing argument, and needs no user id.
    if (argument.isNull() || argument.isUndefined()) {
        storage.removeLockPassword();
        return MethodReply::success();
    }
    // Reading ahead of the object test is harmless: toObject() gives an empty object for any other
    // type, both fields come out undefined, and the check below refuses them.
    const QJsonValue hash = argument.toObject().value(QStringLiteral("hash"));
    const QJsonValue userId = argument.toObject().value(QStringLiteral("userId"));
    if (!argument.isObject() || !hash.isString() || !userId.isString())
        return invalid(QStringLiteral("hash and userId are required"));
    // The store can refuse as well; its false becomes a failed reply, so the sender does not take
    // the password as stored.
    if (!storage.setLockPasswordForUser(userId.toString(), hash.toString()))
        return invalid(QStringLiteral("lock password not stored"));
    return MethodReply::success();
}

MethodReply updateShortcuts(const QJsonValue& argument, const Hooks& hooks) {
    if (argument.isNull() || argument.isUndefined()) return MethodReply::success();
    if (!argument.isString()) return invalid(QStringLiteral("shortcut config must be text"));
    // The hook takes no argument, so the new text has to be in storage before it is called.
    UserStorage::instance().setShortcutConfig(argument.toString());
    if (hooks->reregisterHotkeys) hooks->reregisterHotkeys();
    return MethodReply::success();
}

MethodReply setNotificationSound(const QJsonValue& argument) {
    // Null is refused here, unlike in the shortcut and background requests, where it means there
    // is nothing to do.
    if (!argument.isBool()) return invalid(QStringLiteral("enabled is required"));
    UserStorage::instance().setDesktopNotificationSoundEnabled(argument.toBool());
    return MethodReply::success();
}

// Serves both the pause and the resume request. No count of pauses is kept here; each call hands
// its flag straight to the hook.
MethodReply setHotkeysPaused(bool paused, const Hooks& hooks) {
    if (hooks->setHotkeysPaused) hooks->setHotkeysPaused(paused);
    return MethodReply::success();
}

MethodReply imageEditorResult(const QJsonValue& argument) {
    if (!argument.isObject()) return invalid(QStringLiteral("editedPath is required"));
    const QJsonObject fields = argument.toObject();
    std::optional<QString> editedPath;
    // An absent path and a null one both mean that the editor closed without a saved picture. That
    // is still delivered, as an empty optional, so the one who opened the editor learns that it
    // ended.
    if (!optionalText(fields, QStringLiteral("editedPath"), editedPath))
        return invalid(QStringLiteral("editedPath must be text or null"));
    const QJsonValue windowId = fields.value(QStringLiteral("windowId"));
    if (!windowId.isString()) return invalid(QStringLiteral("windowId is required"));
    // Only the editor's own callback: another editor's chat never gets it.
    if (!DesktopWindowManager::instance().deliverImageEditorResult(windowId.toString(), editedPath))
        Log::w(QStringLiteral("imageEditorResult: no editor window ") + windowId.toString() + QStringLiteral(" is open"));
    // An id that matches no open editor is logged above but still answered with success.
    return MethodReply::success();
}

// Older images and videos of a conversation from the local message store,
// sent to the media-preview window (oldest first). A page of messages without
// media searches on below its oldest message, up to kLoadMorePages pages.
// Failures end it quietly.
constexpr int kLoadMorePageSize = 20;
// With 20 messages a page, one request looks through about 100 messages before it gives up.
constexpr int kLoadMorePages = 5;

QCoro::Task<> handleLoadMoreMedia(QString conversationID, qint64 beforeTimestamp) {
    QJsonArray items;
    qint64 before = beforeTimestamp;
    // The loop goes on only while no media has been found, so the first page with a picture or
    // video ends it and the items sent come from a single page.
    for (int page = 0; page < kLoadMorePages && items.isEmpty(); ++page) {
        SearchManager::LocalSearchOptions options;
        options.conversationID = conversationID;
        options.messageTypeList = {2, 3, 5};
        // The page index stays 0 because paging is done by time: each round moves both time fields
        // to the oldest message seen so far.
        options.pageIndex = 0;
        options.searchTimePosition = before;
        options.searchTimePeriod = before;
        auto searching = SearchManager::searchLocalMessages({}, kLoadMorePageSize, options);
        const std::optional<SdkMessageSearchResult> result = co_await searching;
        // `items` is still empty whenever a round starts, so leaving here drops no media already
        // found.
        if (!result) {
            Log::w(QStringLiteral("[MainApp] loadMoreMedia failed: the local search gave no result"));
            co_return;
        }
        // Counts every message, with media or without, since a short page is judged by its
        // messages and not by its pictures.
        int seen = 0;
        std::optional<qint64> oldest;
        for (const SdkMessageSearchResultItem& item : result->messageSearchResultItems) {
            for (const SdkMessage& sdkMessage : item.messageList) {
                const ChatMessage message = ChatMessage::fromSdkMessage(sdkMessage);
                ++seen;
                // Takes the minimum instead of the last message, so the result does not depend on
                // the order of the groups. It comes before the media test so that messages without
                // media move the time back too.
                if (!oldest || message.timestamp() < *oldest) oldest = message.timestamp();
                if (message.imageUrl().value_or(QString()).isEmpty() &&
                    message.videoUrl().value_or(QString()).isEmpty())
                    continue;
                items.append(mediaItem(message));
            }
        }
        // A short page is the last one; an oldest time that does not move back would repeat it.
        if (seen < kLoadMorePageSize || !oldest || *oldest <= 0 || (before > 0 && *oldest >= before)) break;
        // With `before` at 1000 and a full page without media whose oldest message is 940, the
        // next round searches from 940. Had the oldest been 1000, the check above would have ended
        // the loop. In a first round with 0 there is no earlier time to compare with, so that part
        // of the check is skipped.
        before = *oldest;
    }
    // Turns the whole array around: found as c, b, a, it is sent as a, b, c, ready to go in front
    // of the preview's list.
    QJsonArray oldestFirst;
    for (qsizetype i = items.size() - 1; i >= 0; --i) oldestFirst.append(items.at(i));

    // Looked up after the searches, because the preview may have closed while they ran; then the
    // result is dropped. When nothing was found the message is still sent, with an empty list.
    const std::optional<QString> previewId = DesktopWindowManager::instance().getWindowId(WindowType::mediaPreview);
    if (!previewId) co_return;
    auto sending = WindowController(*previewId)
                       .invokeMethod(QStringLiteral("prependMedia"),
                                     QJsonObject{{QStringLiteral("mediaList"), oldestFirst}});
    const MethodReply reply = co_await sending;
    if (!reply.ok()) Log::w(QStringLiteral("[MainApp] loadMoreMedia failed: ") + reply.describe());
}

// The media does not travel in this reply: it goes out in a separate "prependMedia" call, and the
// reply follows once that has been answered. Success therefore does not say that anything was
// found.
QCoro::Task<MethodReply> loadMoreMedia(QJsonValue argument) {
    if (!argument.isObject()) co_return invalid(QStringLiteral("loadMoreMedia arguments must be an object"));
    const QJsonObject object = argument.toObject();
    std::optional<QString> conversationID;
    if (!optionalText(object, QStringLiteral("conversationID"), conversationID))
        co_return invalid(QStringLiteral("conversationID must be text"));
    const QJsonValue before = object.value(QStringLiteral("beforeTimestamp"));
    if (!(before.isUndefined() || before.isNull() || before.isDouble()))
        co_return invalid(QStringLiteral("beforeTimestamp must be a number"));
    // Without a conversation there is nothing to search, which counts as success.
    if (conversationID.value_or(QString()).isEmpty()) co_return MethodReply::success();
    // Absent and null times become 0, and so does a number that is not whole, such as 12.5,
    // because toInteger() falls back to 0.
    auto loading = handleLoadMoreMedia(*conversationID, before.isDouble() ? before.toInteger() : 0);
    co_await loading;
    co_return MethodReply::success();
}

// Sign-out asked for by another window: it runs here, where the session lives.
QCoro::Task<MethodReply> handleCrossWindowLogout(QPointer<ProviderContainer> container) {
    // Hidden before the first await, so the sign-out starts with the window out of sight. A
    // missing window is only logged and the sign-out goes on.
    if (Engine* main = MultiWindow::instance().mainWindow())
        main->hide();
    else
        Log::w(QStringLiteral("[MainApp] hide window failed: no main window"));

    // Only the sign-out and the navigation depend on the container; the restore at the end runs
    // either way.
    if (!container) {
        Log::w(QStringLiteral("[MainApp] Cross-window logout failed: the main window's holders are gone"));
    } else {
        auto signingOut = container->read(authProvider)->logout();
        co_await signingOut;
        auto pause = Clock::instance().sleep(std::chrono::seconds(1));
        co_await pause;
        // The router is fetched after the waits, so it is the one current at that moment. The
        // sign-out has finished by then, and /welcome is opened with the session already ended.
        if (Router* router = GlobalKeyService::navigatorKey().currentRouter())
            router->go(QStringLiteral("/welcome"));
        else
            Log::w(QStringLiteral("[MainApp] Cross-window logout: no navigator context for /welcome"));
        auto preparing = DesktopAuthWindowUtil::prepareForAuthNavigation();
        co_await preparing;
    }
    // Runs on both paths because the window was hidden at the top: skipping it when the container
    // is gone would leave out the step that follows the hide.
    auto restoring = DesktopAuthWindowUtil::restoreAfterAuthNavigation();
    co_await restoring;
    co_return MethodReply::success();
}

// `call` is a value parameter and so lives in the coroutine frame; the two references below point
// into it and stay valid while a handler is awaited.
QCoro::Task<MethodReply> handleMainWindowMethod(QPointer<ProviderContainer> container, Hooks hooks,
                                                MethodCall call) {
    const QString& method = call.method;
    const QJsonValue& argument = call.arguments;
    if (method == QLatin1String("windowClosed")) co_return windowClosed(argument, hooks);
    if (method == QLatin1String("checkUpdate")) co_return checkUpdate();
    if (method == QLatin1String("installUpdate")) co_return installUpdate(argument);
    if (method == QLatin1String("setFontSize")) co_return setFontSize(argument, hooks);
    if (method == QLatin1String("setChatBackground")) {
        auto setting = setChatBackground(container, argument);
        const MethodReply reply = co_await setting;
        co_return reply;
    }
    if (method == QLatin1String("lockPasswordUpdated")) co_return lockPasswordUpdated(argument);
    if (method == QLatin1String("logout")) {
        auto signingOut = handleCrossWindowLogout(container);
        const MethodReply reply = co_await signingOut;
        co_return reply;
    }
    if (method == QLatin1String("methodUpdateShortcuts")) co_return updateShortcuts(argument, hooks);
    if (method == QLatin1String("setDesktopNotificationSoundEnabled")) co_return setNotificationSound(argument);
    if (method == QLatin1String("pauseGlobalHotkeys")) co_return setHotkeysPaused(true, hooks);
    if (method == QLatin1String("resumeGlobalHotkeys")) co_return setHotkeysPaused(false, hooks);
    if (method == QLatin1String("loadMoreMedia")) {
        auto loading = loadMoreMedia(argument);
        const MethodReply reply = co_await loading;
        co_return reply;
    }
    if (method == QLatin1String("imageEditorResult")) co_return imageEditorResult(argument);
    co_return MethodReply::success();
}

}  // namespace

MethodHandler mainWindowMethodHandler(ProviderContainer& container, MainWindowMethodHooks hooks) {
    QPointer<ProviderContainer> guard(&container);
    // Each running request holds its own share of the hooks, so they outlive the handler if it is
    // replaced or dropped in the middle of a call. The guard turns null by itself when the
    // container is destroyed.
    auto shared = std::make_shared<const MainWindowMethodHooks>(std::move(hooks));
    return [guard, shared](MethodCall call) { return handleMainWindowMethod(guard, shared, std::move(call)); };
}

void installMainWindowMethodHandler(ProviderContainer& container, Engine& engine, MainWindowMethodHooks hooks) {
    DesktopWindowManager::setCustomMethodHandler(&engine, mainWindowMethodHandler(container, std::move(hooks)));
}

}  // namespace velora
