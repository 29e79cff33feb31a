/*
 * Shows the logo and the app's name while start-up work runs, then hands the window to the welcome
 * page. The first show event starts one coroutine, which clears notifications, prepares the chat
 * SDK, finds the state container and logs out a session still marked as logged in. The page can be
 * destroyed during any wait, so the coroutine checks its guard before it uses the page again.
 */
#include "app/splash/splash_page.h"

#include "platform/router/app_router.h"
#include "core/config/app_config.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/memory/freed_memory.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_util.h"
#include "shared/widgets/custom_title_bar.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

namespace {
const QString kLogoResource = QStringLiteral(":/assets/images/logo.png");

QLabel* label(const QString& text, int pixelSize, bool bold, const QString& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);  // fixed sizes: the font scale does not apply here
    f.setBold(bold);
    // Bold text also gets 4 px between its letters, so the title is spaced out and the subtitle is
    // not.
    if (bold) f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color));
    return l;
}

QCoro::Task<bool> initChatSdk() {
    // A registered hook replaces the whole default path, and its answer is passed on as it is.
    // Otherwise a client that is already initialised counts as success and is not set up twice.
    if (const auto& initIm = AuthSessionHooks::registered().initIm) {
        const bool ok = co_await initIm();
        co_return ok;
    }
    SdkClient& client = ChatSdk::instance().client();
    if (client.isInitialised()) co_return true;
    const SdkCode code = co_await client.initSdk(AppConfig::instance().chatAppId, 0, nullptr);
    co_return code.ok();
}

// The welcome page in the splash's place: start-up is over.
void showWelcome(Router* router) {
    // Replacing, not pushing, keeps the splash off the stack, so going back cannot reach it. The
    // page may be destroyed as a result.
    if (router) router->replace(QStringLiteral("/welcome"));
    returnStartUpMemory();
}
}  // namespace

QString trackingAuthorizationStatus() { return QStringLiteral("notSupported"); }

SplashPage::SplashPage(ProviderContainer* container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("splashPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#splashPage{background:#F5F5F5;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new CustomTitleBar(QStringLiteral("Velora"), true, this);
    titleBar->setFontScale(1.0);
    column->addWidget(titleBar);
    column->addStretch(1);
    // Without the image its spacing is left out too, so the title moves up into the free place.
    if (QFile::exists(kLogoResource)) {
        auto* logo = new QLabel(this);
        logo->setObjectName(QStringLiteral("splashLogo"));
        logo->setPixmap(QPixmap(kLogoResource).scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo->setFixedSize(100, 100);
        column->addWidget(logo, 0, Qt::AlignHCenter);
        column->addSpacing(32);
    }
    column->addWidget(label(QStringLiteral("Velora"), 36, true, QStringLiteral("#6750A4"), this));
    column->addSpacing(8);
    column->addWidget(label(QStringLiteral("Velora即时通讯"), 14, false, QStringLiteral("#757575"), this));
    // The two stretches share the spare height equally, so these 64 px lift the content 32 px
    // above the middle of the space under the title bar.
    column->addSpacing(64);
    column->addStretch(1);
}

void SplashPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps the sequence to a
    // single run.
    if (started_) return;
    started_ = true;
    // After the page's first frame.
    QTimer::singleShot(0, this, [this] { initApp(); });
}

QCoro::Task<> SplashPage::initApp() {
    const CallGuard guard(this);
    QString status = trackingAuthorizationStatus();
    Log::i(QStringLiteral("ATT 当前状态: ") + status);
    if (status == QLatin1String("notDetermined")) {
        co_await Clock::instance().sleep(Clock::Ms(kTrackingRetryMs));
        if (!guard) co_return;
        status = trackingAuthorizationStatus();
        Log::i(QStringLiteral("ATT 授权结果: ") + status);
    }

    co_await NotificationUtil::cancelAll();
    if (!guard) co_return;

    const bool sdkReady = co_await initChatSdk();
    if (!guard) co_return;
    // A failed set-up is only logged, and the sequence goes on to the welcome page.
    if (!sdkReady) Log::w(QStringLiteral("IM SDK 初始化失败"));

    // The container given to the constructor comes first, then the one found from this page, then
    // the root. With none of them the sequence ends here, before any navigation.
    QPointer<ProviderContainer> container = container_ ? container_.data() : ProviderContainer::of(this);
    if (!container) container = ProviderContainer::root();
    if (!container) {
        Log::w(QStringLiteral("[Splash] no state container"));
        co_return;
    }
    if (container->read(authProvider)->state().isLoggedIn) {
        co_await DesktopAuthWindowUtil::prepareForAuthNavigation();
        if (!guard) co_return;
        QPointer<AuthNotifier> authAlive(container->read(authProvider));
        if (authAlive) co_await authAlive->logout();
        if (guard) showWelcome(Router::of(this));
        // Not behind the guard: showWelcome has replaced the page, which may be gone by now, and
        // the window still has to be restored. Nothing of the page is used from here on.
        co_await DesktopAuthWindowUtil::restoreAfterAuthNavigation();
        co_return;
    }
    showWelcome(Router::of(this));
}

void registerSplashRoute() {
    Route route;
    route.path = QStringLiteral("/splash");
    route.name = QStringLiteral("splash");
    route.kind = PageKind::Plain;
    // Built without a container, so initApp looks one up when it runs, once the page is in its
    // window.
    route.builder = [](const RouteState&) -> QWidget* { return new SplashPage; };
    AppRouter::registerRoute(std::move(route));
}

}  // namespace velora
