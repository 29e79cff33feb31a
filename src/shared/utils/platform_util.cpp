/*
 * Keeps the primary screen's size and its listeners, reads a user id from a map, and tracks the
 * application's lifecycle state. initScreenInfo stores the first size and connects Qt's screen
 * signals; these call refreshScreenSize, which notifies the listeners when the size has changed.
 * scaledSize works from the stored size, not from a new reading. Screen and lifecycle state live
 * in function-local statics, created at first use.
 */
#include "shared/utils/platform_util.h"

#include "platform/logging/log_util.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

#include <algorithm>

namespace velora {

namespace {
struct ScreenState {
    // Empty until initScreenInfo, or a refresh with a valid reading, has run; scaledSize assumes
    // 1920 × 1080 meanwhile.
    std::optional<QSize> size;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    // Not reset by resetForTest, so an old token cannot remove a listener added later.
    int nextToken = 1;
    PlatformUtil::ScreenReader reader;
    bool listening = false;
};

ScreenState& screen() {
    static ScreenState s;
    return s;
}

std::optional<QSize> readScreen() {
    // A reader set through setScreenReader replaces the real screen entirely, even when it answers
    // nullopt.
    if (screen().reader) return screen().reader();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return std::nullopt;
    return primary->size();
}

void listenToScreens() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication the flag stays false, so a later initScreenInfo can still connect.
    // Once set, it keeps repeated calls from connecting the signals twice.
    if (!app || screen().listening) return;
    screen().listening = true;
    auto watch = [](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, qApp, [] { PlatformUtil::refreshScreenSize(); });
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    // Screens plugged in later need their own geometry watch, since the loop above covers only
    // those present now.
    QObject::connect(app, &QGuiApplication::screenAdded, app, [watch](QScreen* s) {
        watch(s);
        PlatformUtil::refreshScreenSize();
    });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [] { PlatformUtil::refreshScreenSize(); });
}

const char* lifecycleName(AppLifecycleUtil::State s) {
    switch (s) {
    case AppLifecycleUtil::State::Resumed: return "resumed";
    case AppLifecycleUtil::State::Inactive: return "inactive";
    case AppLifecycleUtil::State::Hidden: return "hidden";
    case AppLifecycleUtil::State::Paused: return "paused";
    case AppLifecycleUtil::State::Detached: return "detached";
    }
    return "?";
}

AppLifecycleUtil::State& lifecycle() {
    static AppLifecycleUtil::State s = AppLifecycleUtil::State::Resumed;
    return s;
}
}  // namespace

std::optional<QSize> PlatformUtil::screenSize() { return screen().size; }

void PlatformUtil::initScreenInfo() {
    const auto read = readScreen();
    screen().size = (read && read->isValid()) ? *read : QSize(1920, 1080);
    listenToScreens();
}

void PlatformUtil::refreshScreenSize() {
    const auto read = readScreen();
    // An unreadable or invalid size keeps the last good one, and an unchanged size stops here, so
    // several signals for one change notify the listeners once.
    if (!read || !read->isValid() || read == screen().size) return;
    screen().size = *read;
    // Iterating over a copy lets a callback add or remove listeners. One removed during the round
    // is still called in it; one added waits for the next change.
    const auto copy = screen().callbacks;
    for (const auto& [token, cb] : copy) {
        Q_UNUSED(token);
        if (cb) cb();
    }
}

QSize PlatformUtil::scaledSize(int designWidth, int designHeight, int minWidth, int minHeight) {
    return scaledSizeOn(screen().size.value_or(QSize(1920, 1080)), designWidth, designHeight, minWidth, minHeight);
}

int PlatformUtil::addScreenChangedListener(std::function<void()> callback) {
    const int token = screen().nextToken++;
    screen().callbacks.emplace_back(token, std::move(callback));
    return token;
}

void PlatformUtil::removeScreenChangedListener(int token) {
    auto& cbs = screen().callbacks;
    auto it = std::find_if(cbs.begin(), cbs.end(), [token](const auto& p) { return p.first == token; });
    // An unknown or already removed token is ignored.
    if (it != cbs.end()) cbs.erase(it);
}

void PlatformUtil::setScreenReader(ScreenReader reader) { screen().reader = std::move(reader); }

void PlatformUtil::resetForTest() {
    screen().size.reset();
    screen().callbacks.clear();
    screen().reader = nullptr;
}

QString MyUtil::getVeloraId(const QVariantMap& customInfo) {
    const QVariant v = customInfo.value(QStringLiteral("UserName"));
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    // A missing key gives an invalid QVariant, which cannot convert, so the answer is an empty
    // string.
    return v.canConvert<QString>() ? v.toString() : QString();
}

QString MyUtil::getMaskedVeloraId(const QVariantMap& customInfo, bool mask) {
    const QString id = getVeloraId(customInfo);
    // The mask has seven asterisks whatever the id's length, and an empty id stays empty, so
    // callers can still detect a missing one.
    return (mask && !id.isEmpty()) ? QStringLiteral("*******") : id;
}

void AppLifecycleUtil::updateState(State state) {
    // Logged before the assignment, while lifecycle() still holds the old state; repeating the
    // current state logs nothing.
    if (state != lifecycle())
        Log::i(QStringLiteral("应用生命周期: %1 -> %2").arg(lifecycleName(lifecycle()), lifecycleName(state)));
    lifecycle() = state;
}

// True from the start, because the stored state begins as Resumed; Inactive already counts as not
// in the foreground.
bool AppLifecycleUtil::isForeground() { return lifecycle() == State::Resumed; }
AppLifecycleUtil::State AppLifecycleUtil::state() { return lifecycle(); }

}  // namespace velora
