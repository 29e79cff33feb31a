/*
 * Hosts the media-preview page in its own window and connects it with the main window. The page
 * comes from a registered builder; without one an error page takes its place. Title, close request
 * and method handler are set up once, as soon as the widget sits in an engine's window. From then
 * on incoming calls are checked and passed to the page, while Escape and the close button report
 * to the main window and hide this one. The fields keep the constructor's values; later updates go
 * straight to the page.
 */
#include "app/windows/media_preview_app.h"

#include "platform/router/error_page.h"
#include "app/windows/media_item.h"
#include "shared/services/media_preview_page.h"
#include "app/windows/window_keys.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"

#include <QEvent>
#include <QJsonObject>
#include <QVBoxLayout>

namespace velora {

namespace {

MethodReply typeError(const QString& message) {
    return MethodReply::failure(QStringLiteral("INVALID_ARGUMENT"), message);
}

}  // namespace

MediaPreviewApp::MediaPreviewApp(QVariantList mediaList, int currentIndex, std::optional<QString> conversationID,
                                 bool restrictToSameMediaType, QWidget* parent)
    : QWidget(parent),
      mediaList_(std::move(mediaList)),
      currentIndex_(currentIndex),
      conversationID_(std::move(conversationID)),
      restrictToSameMediaType_(restrictToSameMediaType) {
    setObjectName(QStringLiteral("MediaPreviewApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The builder may be unset or may return no page; both cases end in the error page below.
    if (const MediaPreviewPageBuilder& build = mediaPreviewPageBuilder()) {
        page_ = build(MediaPreviewArgs{mediaList_, currentIndex_, conversationID_, restrictToSameMediaType_});
    }
    if (page_) {
        // Adding the page to the layout makes this widget its parent, which then deletes it.
        layout->addWidget(page_);
    } else {
        RouteState missing;
        missing.location = missing.path = QStringLiteral("/");
        missing.error = Router::noRouteText(missing.location);
        layout->addWidget(new ErrorPage(missing, this));
    }
    new EscapeKeyHandler(this, [this]() { closeWindow(); });
    // There may be no engine yet at this point; the show and parent-change events try again.
    attachToEngine();
}

MediaPreviewApp::~MediaPreviewApp() = default;

// Null when the page is gone or does not offer these operations, so callers test the result before
// each use.
MediaPreviewPageHandle* MediaPreviewApp::page() const { return dynamic_cast<MediaPreviewPageHandle*>(page_.data()); }

void MediaPreviewApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachToEngine();
}

bool MediaPreviewApp::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) attachToEngine();
    return QWidget::event(event);
}

void MediaPreviewApp::attachToEngine() {
    // Several events lead here; the flag keeps the close signal from being connected twice, which
    // would run closeWindow() twice for one click. It is set only once an engine was found, so
    // early attempts do not use it up.
    if (attached_) return;
    Engine* engine = Engine::forWidget(this);
    if (!engine) return;
    attached_ = true;
    engine->setTitle(QStringLiteral("媒体预览"));
    connect(engine, &Engine::closeRequested, this, [this]() { closeWindow(); });
    // The engine keeps the handler and may outlive this widget, so the handler holds a guarded
    // pointer and answers "Not implemented" once the widget is gone.
    QPointer<MediaPreviewApp> self(this);
    DesktopWindowManager::setCustomMethodHandler(engine, [self](MethodCall call) -> QCoro::Task<MethodReply> {
        if (!self) return replyNow(MethodReply::notImplemented(QStringLiteral("Not implemented: ") + call.method));
        return self->handleMethod(std::move(call));
    });
}

QCoro::Task<MethodReply> MediaPreviewApp::handleMethod(MethodCall call) {
    const bool isMap = call.arguments.isObject();
    const QJsonObject args = call.arguments.toObject();
    if (call.method == QLatin1String("updateMediaPreview")) {
        if (isMap) {
            const std::optional<QVariantList> list = readMediaList(args);
            const QJsonValue index = args.value(QStringLiteral("currentIndex"));
            const QJsonValue conversation = args.value(QStringLiteral("conversationID"));
            const QJsonValue restrict = args.value(QStringLiteral("restrictToSameMediaType"));
            // Whole numbers only: 2 passes, but 2.5 is refused because toInteger() gives 0 for it
            // and the comparison fails.
            const bool indexOk = index.isUndefined() || index.isNull() ||
                                 (index.isDouble() && index.toDouble() == double(index.toInteger()));
            const bool conversationOk = conversation.isUndefined() || conversation.isNull() || conversation.isString();
            const bool restrictOk = restrict.isUndefined() || restrict.isNull() || restrict.isBool();
            // Everything is checked before the page is touched, so a refused update neither
            // changes the page nor brings the window to the front.
            if (!list || !indexOk || !conversationOk || !restrictOk)
                co_return typeError(QStringLiteral("updateMediaPreview arguments have the wrong type"));
            if (MediaPreviewPageHandle* handle = page()) {
                // An update replaces the whole state and merges nothing: a field left out falls
                // back to index 0, no conversation and no restriction.
                MediaPreviewArgs next;
                next.mediaList = *list;
                next.currentIndex = index.isDouble() ? int(index.toInteger()) : 0;
                if (conversation.isString()) next.conversationID = conversation.toString();
                next.restrictToSameMediaType = restrict.toBool(false);
                handle->updateMedia(next);
            }
        }
        // Also reached when the argument is no object or there is no page, so such a call still
        // raises the window.
        if (Engine* engine = Engine::forWidget(this)) engine->focus();
        co_return MethodReply::success();
    }
    if (call.method == QLatin1String("prependMedia")) {
        if (isMap) {
            const std::optional<QVariantList> list = readMediaList(args);
            if (!list) co_return typeError(QStringLiteral("prependMedia arguments have the wrong type"));
            if (MediaPreviewPageHandle* handle = page()) handle->prependMedia(*list);
        }
        co_return MethodReply::success();
    }
    co_return MethodReply::notImplemented(QStringLiteral("Not implemented: ") + call.method);
}

QCoro::Task<> MediaPreviewApp::closeWindow() {
    // Comes before the first await, so the video is let go without waiting for the main window's
    // answer.
    if (MediaPreviewPageHandle* handle = page()) handle->releaseVideo();
    // Fetched now and guarded, since the engine may go while the main window answers. After that
    // await only this local is used, not the widget.
    const QPointer<Engine> engine(Engine::forWidget(this));
    if (const auto mainId = DesktopWindowManager::instance().mainWindowId()) {
        auto telling = WindowController(*mainId).invokeMethod(QStringLiteral("windowClosed"),
                                                              windowTypeName(WindowType::mediaPreview));
        co_await telling;  // a failure keeps nobody from hiding
    }
    if (!engine) co_return;
    // The window is hidden and not destroyed, so the page stays and a later "updateMediaPreview"
    // can fill it again.
    auto hiding = MultiWindow::instance().hide(engine->id());
    co_await hiding;
}

}  // namespace velora
