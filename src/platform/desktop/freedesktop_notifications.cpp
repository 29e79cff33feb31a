/*
 * Posts desktop notifications over D-Bus without blocking and leads clicks back to the payload
 * each was posted with. initialize() subscribes to the service's signals, watches for a change of
 * its owner and probes whether it runs or can be started; until that is done show() posts nothing.
 * show() files the payload under the number the service returns, the click slot looks it up there,
 * and the close slot, cancelAll() or a new owner drops it. Coroutines take a guard before their
 * first wait and test it after each one, because the object may be destroyed meanwhile.
 */
#include "platform/desktop/freedesktop_notifications.h"

#include "platform/async/liveness.h"
#include "platform/desktop/dbus_call.h"
#include "platform/logging/log_util.h"

#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace velora {

namespace {
constexpr auto kBusService = "org.freedesktop.DBus";
constexpr auto kBusPath = "/org/freedesktop/DBus";
constexpr auto kBusInterface = "org.freedesktop.DBus";
constexpr auto kAppName = "Velora";

// Addressed to the bus itself, which can answer questions about names even when no notification
// service is running.
QDBusMessage busCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                                          QString::fromLatin1(kBusInterface), QString::fromLatin1(method));
}

QDBusMessage serviceCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(FreedesktopNotifications::kService),
                                          QString::fromLatin1(FreedesktopNotifications::kPath),
                                          QString::fromLatin1(FreedesktopNotifications::kInterface),
                                          QString::fromLatin1(method));
}

// Anything but a proper reply counts as an error, so callers read arguments only from a real
// answer.
bool isError(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

// Errors that mean the service is out of reach, as opposed to refusing one id.
bool isUnreachable(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}
}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

QCoro::Task<bool> FreedesktopNotifications::initialize(ClickHandler onClick) {
    // Replaced on each call, even when the set-up is already done, so the latest handler receives
    // the clicks.
    onClick_ = std::move(onClick);
    if (initialized_) co_return true;
    if (!bus_.isConnected()) {
        // A missing bus still counts as a finished set-up; isAvailable() stays false because it
        // checks the connection itself.
        initialized_ = true;
        Log::w(QStringLiteral("没有会话总线，本地通知不可用"));
        co_return true;
    }
    // The watcher exists only once both signals are subscribed, so it also marks that step as
    // done. A second call made while the first still waits for the probe does not subscribe twice.
    if (!watcher_) {
        const QString service = QString::fromLatin1(kService);
        const QString path = QString::fromLatin1(kPath);
        const QString iface = QString::fromLatin1(kInterface);
        // Naming the service makes the bus library accept these signals only
        // from the connection that owns the name.
        const bool clicks = bus_.connect(service, path, iface, QStringLiteral("ActionInvoked"), this,
                                         SLOT(onActionInvoked(uint, QString)));
        const bool closes = bus_.connect(service, path, iface, QStringLiteral("NotificationClosed"), this,
                                         SLOT(onNotificationClosed(uint, uint)));
        // Both subscriptions or neither: a half that succeeded is undone. With no watcher and
        // initialized_ still false, a later call starts afresh.
        if (!clicks || !closes) {
            bus_.disconnect(service, path, iface, QStringLiteral("ActionInvoked"), this,
                            SLOT(onActionInvoked(uint, QString)));
            bus_.disconnect(service, path, iface, QStringLiteral("NotificationClosed"), this,
                            SLOT(onNotificationClosed(uint, uint)));
            Log::e(QStringLiteral("本地通知初始化失败: 无法订阅通知服务的信号"));
            co_return false;
        }
        watcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    // An empty new owner means the service left the bus. The capabilities are
                    // forgotten too, as the next owner may be another program; show() asks for
                    // them again.
                    running_ = !newOwner.isEmpty();
                    capsKnown_ = false;
                    // A new owner knows nothing of what the old one showed.
                    payloads_.clear();
                });
    }
    const CallGuard guard(this);
    co_await probeService();
    if (!guard) co_return false;
    initialized_ = true;
    Log::i(QStringLiteral("本地通知服务") + (isAvailable() ? QStringLiteral("可用") : QStringLiteral("不可用")));
    co_return true;
}

// Asks the bus two things in turn: whether the service name has an owner now, and whether the bus
// could start one. A failed call or an empty answer reads as no, since value(0) then yields an
// invalid variant that converts to false or an empty list.
QCoro::Task<> FreedesktopNotifications::probeService() {
    const CallGuard guard(this);
    QDBusMessage hasOwner = busCall("NameHasOwner");
    hasOwner << QString::fromLatin1(kService);
    const QDBusMessage owner = co_await callDBus(bus_, hasOwner, kCallTimeoutMs);
    if (!guard) co_return;
    running_ = !isError(owner) && owner.arguments().value(0).toBool();
    const QDBusMessage names = co_await callDBus(bus_, busCall("ListActivatableNames"), kCallTimeoutMs);
    if (!guard) co_return;
    activatable_ = !isError(names) &&
                   names.arguments().value(0).toStringList().contains(QString::fromLatin1(kService));
}

bool FreedesktopNotifications::isAvailable() const {
    // A service that is merely activatable is enough, because the bus starts it when the first
    // call to it arrives.
    return initialized_ && bus_.isConnected() && (running_ || activatable_);
}

QCoro::Task<bool> FreedesktopNotifications::show(qint64 id, QString title, QString body, QString payload) {
    // Having nowhere to post is no failure, so the caller gets true although nothing is shown.
    if (!isAvailable()) co_return true;
    const CallGuard guard(this);
    // Read on the first post and kept until the owner changes. After a failed read capsKnown_
    // stays false, so this post goes out escaped ("a<b" becomes "a&lt;b") and the next one asks
    // again.
    if (!capsKnown_) {
        const QDBusMessage caps = co_await callDBus(bus_, serviceCall("GetCapabilities"), kCallTimeoutMs);
        if (!guard) co_return false;
        if (!isError(caps)) {
            bodyMarkup_ = caps.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
            capsKnown_ = true;
        }
    }
    // Titles and bodies carry other users' text: where the service reads
    // markup in the body, or may (its capabilities could not be read), the
    // body is escaped so that it shows as typed.
    const QString shownBody = bodyMarkup_ || !capsKnown_ ? body.toHtmlEscaped() : body;
    QVariantMap hints;
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    QDBusMessage notify = serviceCall("Notify");
    // The order and the exact D-Bus types matter, hence the uint and int casts. The 0 asks for a
    // new notification instead of replacing one, the empty string names no icon, the actions are
    // pairs of key and label, and -1 leaves the display time to the service.
    notify << QString::fromLatin1(kAppName) << uint(0) << QString() << title << shownBody
           << QStringList{QString::fromLatin1(kDefaultAction), QStringLiteral("打开窗口")} << hints << int(-1);
    const QDBusMessage reply = co_await callDBus(bus_, notify, kCallTimeoutMs);
    if (!guard) co_return false;
    if (isError(reply)) {
        Log::w(QStringLiteral("发送本地通知失败: ") + reply.errorName() + QStringLiteral(" ") + reply.errorMessage());
        co_return false;
    }
    // Clicks and closes are reported by the service's number, so that is the key; our own id only
    // reaches the log. If id 42 is answered with 7, the payload is filed under 7.
    const uint serverId = reply.arguments().value(0).toUInt();
    payloads_.insert(serverId, payload);
    Log::d(QStringLiteral("本地通知已发送: id=") + QString::number(id) + QStringLiteral(", 服务编号=") +
           QString::number(serverId));
    co_return true;
}

QCoro::Task<bool> FreedesktopNotifications::cancelAll() {
    if (payloads_.isEmpty()) co_return true;
    // The ids are copied and the map emptied before the first wait. A click arriving during the
    // withdrawal then finds no payload, and a notification posted meanwhile keeps its entry.
    const QList<uint> ids = payloads_.keys();
    payloads_.clear();
    if (!isAvailable()) co_return true;
    const CallGuard guard(this);
    bool reached = true;
    for (const uint id : ids) {
        QDBusMessage close = serviceCall("CloseNotification");
        close << id;
        const QDBusMessage reply = co_await callDBus(bus_, close, kCallTimeoutMs);
        if (!guard) co_return false;
        // The service answers an error for a notification it already closed;
        // only an unreachable service is a failure.
        if (isError(reply) && isUnreachable(reply)) {
            Log::w(QStringLiteral("撤回本地通知失败: ") + reply.errorName());
            // The loop goes on, so the remaining ids are still tried; one unreachable answer is
            // enough to make the result false.
            reached = false;
        }
    }
    co_return reached;
}

// No question is put to the user; before initialize() has finished this gives false.
QCoro::Task<bool> FreedesktopNotifications::requestPermission() { co_return isAvailable(); }

void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != QLatin1String(kDefaultAction)) return;
    const auto it = payloads_.constFind(id);
    // An id without an entry was not posted here, or was already withdrawn or closed. A click
    // leaves the entry in place; the close signal removes it.
    if (it == payloads_.constEnd()) return;
    const QString payload = *it;  // the handler may cancel, which empties the map
    if (onClick_) onClick_(payload);
}

// Whatever the reason for closing, the payload is no longer needed; an id not in the map changes
// nothing.
void FreedesktopNotifications::onNotificationClosed(uint id, uint) { payloads_.remove(id); }

}  // namespace velora
