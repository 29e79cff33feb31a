// The control API's chat side: inject messages, seed chats, end sessions
// (kick-out, signature expiry), set avatars and group mutes.
#include "devserver/core/chat_core.h"
#include "devserver/core/chat_seed.h"
#include "devserver/core/group_mute.h"
#include "devserver/core/message_inject.h"
#include "devserver/core/profile_update.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/control_guard.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QUrl>

#include <cmath>
#include <optional>

namespace velora::devserver {

namespace {
using Method = QHttpServerRequest::Method;

// Injected media may be up to 50 MiB, which arrives as Base64 in the JSON body.
constexpr qint64 kMaxInjectBodyBytes = 72LL * 1024 * 1024;

QHttpServerResponse invalid(const QString& why) { return Envelope::fail(400, why); }

QString userIdOf(const QJsonObject& body) {
    // A missing, non-text or overlong userID becomes an empty text, so the callers have a single
    // case to refuse.
    return AccountRest::text(body, QStringLiteral("userID"), 128).value_or(QString());
}

// Copies the request into an InjectedMessage and leaves the judgement of sender, receiver, group
// and element to injectMessage; apart from the body itself, only undecodable media is refused
// here.
QHttpServerResponse inject(AccountService& s, const QHttpServerRequest& request) {
    // Base64 turns 3 bytes into 4 characters, so 50 MiB of media takes about 66.7 MiB, and the 72
    // MiB limit leaves some 5 MiB for the rest of the JSON.
    const auto body = AccountRest::body(request, kMaxInjectBodyBytes);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    InjectedMessage m;
    m.msgID = AccountRest::text(*body, QStringLiteral("msgID"), 64).value_or(QString());
    m.sender = AccountRest::text(*body, QStringLiteral("sender"), 128).value_or(QString());
    m.receiver = AccountRest::text(*body, QStringLiteral("receiver"), 128).value_or(QString());
    m.groupID = AccountRest::text(*body, QStringLiteral("groupID"), 64).value_or(QString());
    // A missing or non-integer elemType reads as 0 and a missing element as an empty object, so
    // both reach injectMessage in that form.
    m.elemType = body->value(QStringLiteral("elemType")).toInt();
    m.element = body->value(QStringLiteral("element")).toObject();
    // Anything but an array yields no entries; an entry that is not a text is added as an empty
    // one, not skipped.
    for (const QJsonValue v : body->value(QStringLiteral("atUsers")).toArray()) m.atUsers.append(v.toString());
    m.cloudCustomData = AccountRest::text(*body, QStringLiteral("cloudCustomData"), 64 * 1024).value_or(QString());
    m.needReadReceipt = body->value(QStringLiteral("needReadReceipt")).toBool();
    const QJsonValue media = body->value(QStringLiteral("media"));
    if (media.isString()) {
        // Strict decoding refuses stray characters, which the default mode would skip and so store
        // altered media. Characters outside Latin-1 turn into "?" first, which is not in the
        // Base64 alphabet and fails too.
        const auto bytes = QByteArray::fromBase64Encoding(media.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes) return invalid(QStringLiteral("media must be Base64"));
        m.media = *bytes;
        m.mediaType = AccountRest::text(*body, QStringLiteral("mediaType"), 128).value_or(QString());
    }
    const QJsonValue transcript = body->value(QStringLiteral("transcript"));
    // The transcript stays unset unless an object is given, which keeps "no transcript" apart from
    // one with code 0 and an empty text.
    if (transcript.isObject()) {
        const QJsonObject t = transcript.toObject();
        m.transcript = VoiceTranscript{t.value(QStringLiteral("code")).toInt(), t.value(QStringLiteral("text")).toString()};
    }
    const InjectResult result = injectMessage(s.chat(), m);
    // The chat core's own code and description are passed on unchanged, so a caller sees the same
    // error numbers that the core uses.
    if (result.code != 0) return Envelope::fail(result.code, result.desc);
    return Envelope::ok(result.message);
}

// A whole number from 0 to `max`, or none.
std::optional<int> countOf(const QJsonObject& body, const char* key, int max) {
    const QJsonValue v = body.value(QLatin1String(key));
    // There is no default here: an absent count is refused like a malformed one, so a caller has
    // to write 0 when it wants none.
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast, so the value is known to fit an int; floor() then finds
    // fractions, as 2.5 differs from 2.
    if (!(d >= 0 && d <= max) || d != std::floor(d)) return std::nullopt;
    return static_cast<int>(d);
}

QHttpServerResponse seed(AccountService& s, const QHttpServerRequest& request) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    ChatSeed seed;
    seed.owner = userIdOf(*body);
    seed.peer = AccountRest::text(*body, QStringLiteral("peerUserID"), 128).value_or(QString());
    if (seed.owner.isEmpty() || seed.peer.isEmpty()) return invalid(QStringLiteral("userID and peerUserID required"));
    const auto conversations = countOf(*body, "conversations", kMaxSeedConversations);
    const auto messages = countOf(*body, "messages", kMaxSeedMessages);
    // Both limits are put into the message, so a caller that asks for too much learns how much is
    // allowed.
    if (!conversations || !messages)
        return invalid(QStringLiteral("conversations (0 to %1) and messages (0 to %2) must be whole numbers")
                           .arg(kMaxSeedConversations)
                           .arg(kMaxSeedMessages));
    seed.conversations = *conversations;
    seed.messages = *messages;
    const ChatSeedResult result = seedChats(s.chat(), seed);
    if (result.code != 0) return Envelope::fail(result.code, result.desc);
    return Envelope::ok(result.toJson());
}

// Ends the user's live session with `event` (onKickedOffline or
// onUserSigExpired), as the service does when it ends one itself.
QHttpServerResponse endSession(AccountService& s, const QHttpServerRequest& request, const QString& event) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    const QString userID = userIdOf(*body);
    if (userID.isEmpty()) return invalid(QStringLiteral("userID required"));
    // Link 0 means that the user has no live session. That is not an error: the request succeeds
    // with ended set to false, so it can be repeated without harm.
    const quint64 link = s.chat().linkOf(userID);
    if (link != 0) {
        // The event goes out by link and before the unbinding, while the link still belongs to the
        // user's session.
        s.chat().sendEventToLink(link, event, {});
        s.chat().unbindSession(link, SDK_USER_STATUS_UNLOGINED);
    }
    return Envelope::ok(QJsonObject{{QStringLiteral("ended"), link != 0}});
}

QHttpServerResponse setAvatar(AccountService& s, const QHttpServerRequest& request) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    const QString userID = userIdOf(*body);
    const QString faceUrl = AccountRest::text(*body, QStringLiteral("faceUrl"), 2048).value_or(QString());
    const QUrl url(faceUrl);
    // An empty faceUrl passes and stores an empty avatar. QUrl keeps the scheme in lower case, so
    // an address starting with HTTPS: is accepted as well.
    if (!faceUrl.isEmpty() && (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))))
        return invalid(QStringLiteral("faceUrl must be an http(s) URL or empty"));
    // The chat user ID is turned back into an account id; a text that gives no id and an id
    // without an account end in the same refusal.
    const auto accountId = decimalIdOf(userID);
    const auto account = accountId ? s.accounts().byId(*accountId) : std::nullopt;
    if (!account) return invalid(QStringLiteral("unknown userID"));
    // The avatar is kept in two places, the account record and the chat profile, and both have to
    // be written or the two sides would show different pictures. The patch sets only faceUrl.
    if (!s.accounts().setAvatar(account->id, faceUrl)) return AccountRest::serviceError();
    ProfilePatch patch;
    patch.faceUrl = faceUrl;
    if (!updateProfile(s.chat(), account->chatUserId(), patch)) return AccountRest::serviceError();
    return Envelope::ok();
}

QHttpServerResponse muteMember(AccountService& s, const QHttpServerRequest& request) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    const QString groupID = AccountRest::text(*body, QStringLiteral("groupID"), 64).value_or(QString());
    const QString userID = userIdOf(*body);
    const QString operatorID = AccountRest::text(*body, QStringLiteral("operatorID"), 128).value_or(QString());
    const QJsonValue until = body->value(QStringLiteral("muteUntil"));
    // muteUntil is in seconds, unlike the millisecond times of the account routes. The range test
    // comes first so that the cast below fits a qint64; the cast drops fractions, so 1700000000.9
    // becomes 1700000000. An empty operatorID is not refused here but handed on.
    if (groupID.isEmpty() || userID.isEmpty() || !until.isDouble() || !(until.toDouble() >= 0 && until.toDouble() <= 1.0e13))
        return invalid(QStringLiteral("groupID, userID and muteUntil (epoch seconds) required"));
    const OpResult result =
        setGroupMemberMuteUntil(s.chat(), groupID, userID, static_cast<qint64>(until.toDouble()), operatorID);
    if (result.code != 0) return Envelope::fail(result.code, result.desc);
    return Envelope::ok();
}
}  // namespace

// The handlers refer to the service, which must outlive the routes. Kick and signature expiry
// share endSession and differ only in the event name the client receives.
void installChatControlRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();
    http.route(QStringLiteral("/control/messages"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return inject(s, request); }));
    http.route(QStringLiteral("/control/seed"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return seed(s, request); }));
    http.route(QStringLiteral("/control/kick"), Method::Post, controlGuarded([&s](const QHttpServerRequest& request) {
        return endSession(s, request, QStringLiteral("onKickedOffline"));
    }));
    http.route(QStringLiteral("/control/user-sig-expiry"), Method::Post, controlGuarded([&s](const QHttpServerRequest& request) {
        return endSession(s, request, QStringLiteral("onUserSigExpired"));
    }));
    http.route(QStringLiteral("/control/avatar"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return setAvatar(s, request); }));
    http.route(QStringLiteral("/control/group-mute"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return muteMember(s, request); }));
}

}  // namespace velora::devserver
