/*
 * Runs the notification flow on one process-wide state. An incoming notification passes the rate
 * limit, may replace the standing banner, and then updates the unread entry, tray tool-tip, sound
 * and flashing icon; a click or a cancel undoes the unread part and may navigate. initialize()
 * must succeed first, since it enables showNotification() and supplies the flash icon. Coroutines
 * that touch the state after a wait compare its epoch with the one they started with and stop if a
 * reset came between.
 */
#include "shared/notifications/notification_util.h"

#include "platform/clock/clock.h"
#include "platform/desktop/notify_assets.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_payload.h"
#include "shared/notifications/notification_permission_dialog.h"
#include "shared/utils/text_cut.h"
#include "shared/utils/toast_utils.h"

#include <QObject>

namespace velora {

namespace {
// Everything here goes back to its default on a reset except epoch, which resetForTest() carries
// on.
struct State {
    NotificationPorts ports;
    bool hasPorts = false;
    std::shared_ptr<NotificationChatAccess> chat;
    bool initialized = false;
    // Changes when the state is reset: a call that outlived it stops there.
    quint64 epoch = 0;
    // Time of the last banner attempt, successful or not, in the clock's milliseconds.
    qint64 lastBannerMs = 0;
    // The list behind the tool-tip: its true length and the one entry the
    // tool-tip shows, so a window left unfocused for days keeps two texts.
    qint64 unreadCount = 0;
    // Title and body are those of the newest entry and mean something only while unreadCount is
    // above zero.
    QString lastTitle;
    QString lastBody;
    ClockTimer flashTimer;
    bool flashPhase = false;
    // Empty until initialize() succeeds, and startFlashing() does nothing while it is.
    std::optional<QString> flashIcon;
    // The object the flash timer is tied to; it goes away with the state.
    std::unique_ptr<QObject> timerOwner;
};

State& state() {
    static State* s = new State();  // outlives the application object on purpose
    return *s;
}

// The ports in use. Callers that await copy them first, which keeps them alive
// across the wait.
NotificationPorts& ports() {
    // The desktop ports are built on first use, so ports set beforehand keep them from being
    // created at all.
    State& s = state();
    if (!s.hasPorts) {
        s.ports = NotificationPorts::desktop();
        s.hasPorts = true;
    }
    return s.ports;
}

QObject* timerOwner() {
    State& s = state();
    if (!s.timerOwner) s.timerOwner = std::make_unique<QObject>();
    return s.timerOwner.get();
}

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Leaves the timer, the tray and the banner time alone; callers follow it with updateTrayTooltip()
// to make the change visible.
void forgetUnread() {
    State& s = state();
    s.unreadCount = 0;
    s.lastTitle.clear();
    s.lastBody.clear();
}
}  // namespace

QCoro::Task<bool> NotificationUtil::initialize() {
    if (state().initialized) co_return true;
    // Comes before the facility is set up and is repeated when a failed initialisation is tried
    // again.
    initNotifyAssets();
    const quint64 epoch = state().epoch;
    // A copy of the shared pointer, so replacing the ports during the wait does not destroy the
    // facility in use.
    auto facility = ports().notifications;
    LocalNotifications::ClickHandler onClick = [](const QString& payload) {
        Log::i(QStringLiteral("桌面端通知被点击: payload=") + payload);
        handleDesktopNotificationClick(payload);
    };
    const bool ready = co_await facility->initialize(std::move(onClick));
    // The state was reset during the wait, and marking the new one as initialised would be wrong.
    if (state().epoch != epoch) co_return false;
    if (!ready) {
        Log::e(QStringLiteral("本地通知初始化失败"));
        co_return false;
    }
    state().flashIcon = kFlashIcon;
    state().initialized = true;
    co_return true;
}

bool NotificationUtil::isInitialized() { return state().initialized; }

QCoro::Task<> NotificationUtil::showNotification(QString title, QString body, QString payload, bool banner) {
    if (!state().initialized) {
        Log::w(QStringLiteral("本地通知尚未初始化，忽略通知: ") + title);
        co_return;
    }
    co_await showDesktopNotification(std::move(title), std::move(body), std::move(payload), banner);
}

// Order matters: the banner comes first, and a failure to withdraw or show one returns before the
// entry is counted, sounded or flashed. A banner skipped by the rate limit or by the caller does
// not return, so the rest still happens.
QCoro::Task<> NotificationUtil::showDesktopNotification(QString title, QString body, QString payload, bool banner) {
    // A message's text can be as long as the service allows: the banner, the
    // tray's tool-tip and the log take it cut like the tool-tip.
    body = truncate(body);
    const quint64 epoch = state().epoch;
    // One set of ports serves the whole call, even if setPorts() runs during a wait.
    const NotificationPorts p = ports();
    // A focus that cannot be read counts as unfocused.
    const bool focused = p.window->isFocused().value_or(false);
    const qint64 now = Clock::instance().nowMs();
    // With a banner at 1000 ms, one at 1200 is skipped (200 < 300) and one at 1300 is shown.
    // Skipped ones do not move the time, so a steady stream still gets a banner every so often.
    const bool allowed = banner && now - state().lastBannerMs >= kBannerIntervalMs;
    if (allowed) {
        // Set before the first wait; otherwise a second notification arriving during it would pass
        // the limit as well.
        state().lastBannerMs = now;
        // One notification of ours stands at a time.
        const bool cancelled = co_await p.notifications->cancelAll();
        if (state().epoch != epoch) co_return;
        if (!cancelled) {
            Log::w(QStringLiteral("撤回旧通知失败，本次通知未显示: ") + title);
            co_return;
        }
        // The id is the time in whole seconds, so two banners within one second share it; the
        // earlier one has been withdrawn by then.
        const bool shown = co_await p.notifications->show(now / 1000, title, body, payload);
        if (state().epoch != epoch) co_return;
        if (!shown) {
            Log::w(QStringLiteral("发送本地通知失败: ") + title);
            co_return;
        }
    } else if (banner) {
        Log::i(QStringLiteral("通知频率过高，跳过本地通知横幅: ") + title + QStringLiteral(" - ") + body);
    }

    ++state().unreadCount;
    state().lastTitle = title;
    state().lastBody = body;
    updateTrayTooltip();

    if (p.preferences->isSoundEnabled() && !p.window->isMediaPreviewOpen()) p.sound->play();
    // Uses the focus read at the start, before the waits.
    if (!focused) startFlashing();
    Log::d(QStringLiteral("桌面端通知已显示: ") + title + QStringLiteral(", ") + body + QStringLiteral(", payload=") +
           payload + QStringLiteral(", banner=") + yesNo(allowed));
}

// Flashing stops at once, but the unread entry and tool-tip are cleared only after the withdrawal
// succeeds; on failure they stay.
QCoro::Task<> NotificationUtil::cancelAll() {
    stopFlashing();
    const quint64 epoch = state().epoch;
    auto facility = ports().notifications;
    const bool cancelled = co_await facility->cancelAll();
    if (state().epoch != epoch) co_return;
    if (!cancelled) {
        Log::w(QStringLiteral("撤回本地通知失败"));
        co_return;
    }
    forgetUnread();
    updateTrayTooltip();
}

void NotificationUtil::clearDesktopUnread() {
    stopFlashing();
    forgetUnread();
    updateTrayTooltip();
}

QCoro::Task<> NotificationUtil::setAppBadgeCount(qint64 total) {
    // A negative total is sent as 0, so -2 clears the badge like an empty count.
    const qint64 count = std::max<qint64>(total, 0);
    auto badge = ports().badge;
    // No epoch check follows, because nothing after the wait touches the state.
    const MethodReply reply = co_await badge->setBadgeCount(count);
    if (reply.ok())
        Log::d(QStringLiteral("App badge synced: ") + QString::number(count));
    else
        Log::w(QStringLiteral("App badge sync failed: ") + reply.describe());
}

// Handles a click on a posted banner. The window is restored and the unread entry cleared whatever
// the payload says; only an accepted payload can go on to navigation, and a system notice is
// accepted but has no route.
void NotificationUtil::handleDesktopNotificationClick(const QString& payload) {
    const NotificationPorts p = ports();
    // A failed restore is only logged, and the click is still handled.
    if (auto failure = p.window->restore()) Log::w(QStringLiteral("恢复窗口失败: ") + *failure);
    if (state().unreadCount > 0) {
        forgetUnread();
        stopFlashing();
        updateTrayTooltip();
    }
    if (payload.isEmpty()) return;
    if (!NotificationPayload::isAccepted(payload)) {
        // The payload itself is kept out of this message.
        Log::w(QStringLiteral("忽略无法识别的通知载荷"));
        return;
    }
    if (!p.navigator->hasContext()) {
        Log::e(QStringLiteral("没有可用的路由上下文，无法处理通知点击"));
        return;
    }
    if (NotificationPayload::isConversation(payload)) {
        // The conversation list stays beneath the chat.
        while (p.navigator->canPop()) p.navigator->pop();
        // The list is pushed and then replaced by the chat, so the chat takes the pushed page's
        // place above the root.
        p.navigator->push(QStringLiteral("/conversation"));
        p.navigator->replace(NotificationPayload::chatLocation(payload));
        Log::i(QStringLiteral("跳转到聊天页面: ") + payload);
    } else if (NotificationPayload::isFriendRequest(payload)) {
        p.navigator->replace(NotificationPayload::kFriendRequests);
    }
}

// Unlike a click on a banner, this leaves the window and the page stack as they are and chooses
// between reload, replace and push by what is open.
void NotificationUtil::onNotificationClick(const QString& payload) {
    const bool conversation = NotificationPayload::isConversation(payload);
    const bool friendRequest = NotificationPayload::isFriendRequest(payload);
    if (!conversation && !friendRequest) return;
    // A QCoro task starts running at once, so flashing has stopped before the next line; the
    // withdrawal finishes later, and dropping the task does not cancel it.
    auto cancelling = cancelAll();  // runs on without being awaited
    Q_UNUSED(cancelling);
    const NotificationPorts p = ports();
    if (!p.navigator->hasContext()) return;
    if (friendRequest) {
        p.navigator->push(NotificationPayload::kFriendRequests);
        return;
    }
    // The local copy keeps the chat access alive through both calls on it.
    const auto chat = state().chat;
    const std::optional<QString> open = chat ? chat->openConversationId() : std::nullopt;
    // The open id is compared with the full payload, prefix included. If "c2c_7" is open, a click
    // on "c2c_7" reloads it and one on "c2c_8" replaces the page; with nothing open, or an empty
    // id, the chat is pushed.
    if (open && *open == payload)
        chat->reloadMessages(payload);
    else if (open && !open->isEmpty())
        p.navigator->replace(NotificationPayload::chatLocation(payload));
    else
        p.navigator->push(NotificationPayload::chatLocation(payload));
}

// Permission is requested on every call; the stored flag only limits the dialog that follows a
// refusal.
QCoro::Task<> NotificationUtil::maybePromptNotificationPermission(QPointer<QWidget> context) {
    const quint64 epoch = state().epoch;
    auto preferences = ports().preferences;
    const bool granted = co_await requestPermissions();
    if (state().epoch != epoch) co_return;
    const bool prompted = preferences->hasPromptedPermission();
    Log::i(QStringLiteral("maybePromptNotificationPermission: granted=") + yesNo(granted) + QStringLiteral(", nagged=") +
           yesNo(prompted));
    if (granted || prompted) co_return;
    // Stored before anything shows, so the offer comes once per installation.
    preferences->setPromptedPermission();
    // The context is a guarded pointer because its widget can be destroyed while the permission
    // request is pending.
    if (!context) co_return;
    const std::optional<bool> answer = co_await NotificationPermissionDialog::ask(context);
    // Dismissing the card and choosing "稍后" end the same way here: only a true answer opens the
    // settings.
    if (state().epoch != epoch || !answer.value_or(false)) co_return;
    openSystemNotificationSettingsOrSay(context);
}

QCoro::Task<bool> NotificationUtil::requestPermissions() {
    auto facility = ports().notifications;
    const bool granted = co_await facility->requestPermission();
    co_return granted;
}

bool NotificationUtil::openSystemNotificationSettings() {
    const auto open = ports().openSettings;
    // An unset function counts as a failure, the same as one that returns false.
    if (open && open()) return true;
    Log::w(QStringLiteral("openSystemNotificationSettings failed: 没有可用的通知设置程序"));
    return false;
}

void NotificationUtil::openSystemNotificationSettingsOrSay(QWidget* context) {
    if (openSystemNotificationSettings() || !context) return;
    ToastUtils::showCenterToast(context, QStringLiteral("无法打开系统设置，请到「系统设置 → 通知」手动开启"));
}

void NotificationUtil::setChatAccess(std::shared_ptr<NotificationChatAccess> access) {
    state().chat = std::move(access);
}

QString NotificationUtil::truncate(const QString& text) {
    if (text.size() <= kToolTipMaxLength) return text;
    // The three dots take up part of the limit: a text of 130 units is cut at 124, which makes 127
    // with them, while one of exactly 127 is returned whole.
    return text.left(cutBefore(text, kToolTipMaxLength - 3)) + QStringLiteral("...");
}

// Zero or fewer gives the plain name, one gives "title: body", and three gives "3条新消息 - title:
// body". The count stands in front, so cutting a long entry does not lose it.
QString NotificationUtil::toolTipText(qint64 count, const QString& lastTitle, const QString& lastBody) {
    if (count <= 0) return QStringLiteral("Velora");
    const QString entry = lastTitle + QStringLiteral(": ") + lastBody;
    if (count == 1) return truncate(entry);
    return truncate(QString::number(count) + QStringLiteral("条新消息 - ") + entry);
}

void NotificationUtil::updateTrayTooltip() {
    const State& s = state();
    const QString text = toolTipText(s.unreadCount, s.lastTitle, s.lastBody);
    if (auto failure = ports().tray->setToolTip(text)) Log::w(QStringLiteral("更新托盘提示失败: ") + *failure);
}

// Further notifications leave a running timer alone, so the rhythm is not restarted. The first
// change comes after 500 ms and shows the flash icon; the next, at 1000 ms, brings the normal one
// back.
void NotificationUtil::startFlashing() {
    State& s = state();
    if (s.flashTimer.isActive() || !s.flashIcon) return;
    s.flashPhase = false;
    s.flashTimer = Clock::instance().repeat(std::chrono::milliseconds(kFlashIntervalMs), timerOwner(), [] {
        // The state is looked up on each tick instead of being captured.
        State& st = state();
        st.flashPhase = !st.flashPhase;
        const QString icon = st.flashPhase && st.flashIcon ? *st.flashIcon : kNormalIcon;
        if (auto failure = ports().tray->setIcon(icon)) Log::w(QStringLiteral("切换托盘图标失败: ") + *failure);
    });
}

// Can be called when nothing flashes; the normal icon is set in any case, since the timer may have
// stopped on the flash icon.
void NotificationUtil::stopFlashing() {
    State& s = state();
    s.flashTimer.cancel();
    s.flashTimer = ClockTimer();
    s.flashPhase = false;
    restoreNormalIcon();
}

void NotificationUtil::restoreNormalIcon() {
    if (auto failure = ports().tray->setIcon(kNormalIcon)) Log::w(QStringLiteral("恢复托盘图标失败: ") + *failure);
}

qint64 NotificationUtil::desktopUnreadCount() { return state().unreadCount; }

bool NotificationUtil::isFlashing() { return state().flashTimer.isActive(); }

// Leaves the rest of the state and the epoch alone, so waits already running go on with the ports
// they copied.
void NotificationUtil::setPorts(NotificationPorts ports) {
    State& s = state();
    s.ports = std::move(ports);
    s.hasPorts = true;
}

void NotificationUtil::resetForTest() {
    State& s = state();
    // The timer is cancelled before the state that owns its context object is overwritten.
    s.flashTimer.cancel();
    // The epoch is carried over and raised by one; starting again from 0 could match a call still
    // waiting from before the reset.
    const quint64 epoch = s.epoch + 1;
    s = State();
    s.epoch = epoch;
}

}  // namespace velora
