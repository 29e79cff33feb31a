// The sign-in holder's side of the offline push: registration, its listener
// and what a click on a push notification opens.
#include "features/auth/presentation/providers/auth_provider.h"

#include "platform/router/global_key_service.h"
#include "core/config/app_config.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/push_stub.h"
#include "platform/router/router.h"
#include "shared/notifications/friend_request_push_shadow_suppression.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_click_suppression.h"
#include "shared/notifications/notification_payload.h"
#include "shared/notifications/notification_util.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora {

namespace {

const QString kSplashPath = QStringLiteral("/splash");

// An extension worth reading: not empty and not the text "null".
bool isUsableExtension(const QString& ext) {
    // Trimming and lowercasing come first, so "  " and " NULL " count as unusable just as "" and
    // "null" do.
    const QString text = ext.trimmed().toLower();
    return !text.isEmpty() && text != QStringLiteral("null");
}

// An id made only of blanks counts as absent.
bool hasId(const std::optional<QString>& id) { return id && !id->trimmed().isEmpty(); }

// Neither a usable extension nor an id: the push told nothing about its target.
bool isMissingPayload(const QString& ext, const std::optional<QString>& groupID, const std::optional<QString>& userID) {
    return !isUsableExtension(ext) && !hasId(groupID) && !hasId(userID);
}

// Withdraws the local notifications without waiting for it.
void cancelLocalNotifications() {
    auto cancelling = NotificationUtil::cancelAll();
    Q_UNUSED(cancelling);
}

// Text without the prefix comes back unchanged, so "42" and "c2c_42" both give "42" for the prefix
// "c2c_".
QString withoutPrefix(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

// Logs what the push component delivers; nothing here navigates.
class AuthPushListener final : public OfflinePushListener {
public:
    void onRecvPushMessage(const OfflinePushMessage& message) override {
        Log::d(QStringLiteral("onRecvPushMessage: ") + message.toLogText());
        FriendRequestPushShadowSuppression::recordIfFriendRequestPush(message.desc, message.ext, message.msgID,
                                                                      message.title);
    }
    void onRevokePushMessage(const QString& msgID) override {
        Log::d(QStringLiteral("onRevokePushMessage: ") + msgID);
    }
    // This callback gets no ids, so the extension alone decides whether the click counts as
    // unknown.
    void onNotificationClicked(const QString& ext) override {
        Log::d(QStringLiteral("onNotificationClicked: ") + ext);
        if (!isUsableExtension(ext)) NotificationClickSuppression::recordUnknownPushClick();
        cancelLocalNotifications();
    }
};

}  // namespace

// The click callback is a static method, so the push component needs no pointer to this holder for
// it. The holder may be destroyed while the registration is awaited; the guard then ends the
// method before a member is touched.
QCoro::Task<Outcome> AuthNotifier::registerPush() {
    const CallGuard guard(this);
    Log::i(QStringLiteral("注册推送: appId=%1 platform=Linux").arg(AppConfig::instance().chatAppId));
    OfflinePush& push = OfflinePush::instance();
    co_await push.registerPush(&AuthNotifier::onNotificationClicked);
    if (!guard) co_return Outcome::failure(QStringLiteral("推送注册失败: 已销毁"));
    push.disablePostNotificationInForeground(true);
    // Registering again replaces the listener: the old one is taken off first, so one listener
    // stays registered.
    dropPushListener();
    pushListener_ = std::make_unique<AuthPushListener>();
    // The component gets a plain pointer while pushListener_ keeps ownership, so the listener must
    // be removed there before it is freed.
    push.addPushListener(pushListener_.get());
    co_return Outcome::success();
}

// Removal comes before the reset, or the component would hold a pointer to a freed object. Without
// a listener this does nothing, so repeated calls are fine.
void AuthNotifier::dropPushListener() {
    if (!pushListener_) return;
    OfflinePush::instance().removePushListener(pushListener_.get());
    pushListener_.reset();
}

void AuthNotifier::onNotificationClicked(const QString& ext, const std::optional<QString>& groupID,
                                         const std::optional<QString>& userID) {
    // Notifications are withdrawn first, so this happens even for a click that leads nowhere.
    cancelLocalNotifications();
    Log::d(QStringLiteral("push click: ext=%1 groupID=%2 userID=%3")
               .arg(ext, groupID.value_or(QStringLiteral("null")), userID.value_or(QStringLiteral("null"))));

    const std::optional<QString> target = resolvePushClickTarget(ext, groupID, userID);
    if (!target) {
        // Only a push with neither ids nor a usable extension is recorded as unknown. An extension
        // that is present but names no target, such as {"a":1}, is just logged.
        if (isMissingPayload(ext, groupID, userID)) NotificationClickSuppression::recordUnknownPushClick();
        Log::w(QStringLiteral("Push click conversation info missing: ext=") + ext);
        return;
    }
    const Router* router = GlobalKeyService::navigatorKey().currentRouter();
    if (!router) {
        Log::w(QStringLiteral("推送点击被忽略: 没有可用的路由上下文"));
        return;
    }
    // A click during the splash page is dropped, not kept for later.
    if (router->currentPath() == kSplashPath) {
        Log::i(QStringLiteral("推送点击被忽略: 启动页尚未结束"));
        return;
    }
    NotificationUtil::onNotificationClick(*target);
    Log::i(QStringLiteral("推送点击跳转: ") + *target);
}

std::optional<QString> AuthNotifier::resolvePushClickTarget(const QString& ext, const std::optional<QString>& groupID,
                                                            const std::optional<QString>& userID) {
    QString user = hasId(userID) ? *userID : QString();
    QString group = hasId(groupID) ? *groupID : QString();

    // The extension is read only when both ids are absent, so an id given directly wins even over
    // a friend request in the extension.
    if (user.isEmpty() && group.isEmpty() && isUsableExtension(ext)) {
        if (FriendRequestPushShadowSuppression::hasFriendRequestType(ext)) return NotificationPayload::kFriendRequests;
        // Text that is not JSON gives a null document with an empty object; the isObject() test
        // below then leaves it unread.
        const QJsonDocument doc = QJsonDocument::fromJson(ext.toUtf8());
        const QJsonObject payload = doc.object();
        const QJsonValue typeValue = payload.value(QStringLiteral("type"));
        const QJsonValue idValue = payload.value(QStringLiteral("conversationID"));
        // Both fields are optional texts; anything else leaves the extension unread.
        const auto isOptionalText = [](const QJsonValue& v) { return v.isUndefined() || v.isNull() || v.isString(); };
        if (doc.isObject() && isOptionalText(typeValue) && isOptionalText(idValue)) {
            const QString type = typeValue.toString();
            const QString conversationID = idValue.toString();
            // This type matches in any letter case, while "c2c" and "group" below must match
            // exactly.
            if (type.toUpper() == QStringLiteral("FRIEND_REQUEST")) return NotificationPayload::kFriendRequests;
            const QString c2cPrefix = QStringLiteral("c2c_");
            const QString groupPrefix = QStringLiteral("group_");
            if (!conversationID.isEmpty()) {
                // With a known type the prefix is optional: type "group" with "7" or "group_7"
                // ends as "group_7". Without one the prefix decides: "c2c_42" gives user "42",
                // while a bare "42" names no target.
                if (type == QStringLiteral("c2c"))
                    user = withoutPrefix(conversationID, c2cPrefix);
                else if (type == QStringLiteral("group"))
                    group = withoutPrefix(conversationID, groupPrefix);
                else if (conversationID.startsWith(c2cPrefix))
                    user = conversationID.mid(c2cPrefix.size());
                else if (conversationID.startsWith(groupPrefix))
                    group = conversationID.mid(groupPrefix.size());
            }
        }
    }
    if (!user.isEmpty()) return QStringLiteral("c2c_") + user;
    if (!group.isEmpty()) return QStringLiteral("group_") + group;
    return std::nullopt;
}

}  // namespace velora
