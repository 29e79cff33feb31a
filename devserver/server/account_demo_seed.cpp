// Demo data of a first start: an enterprise code, two accounts that are
// friends, a few messages, a group and a notice, and how to sign in.
#include "devserver/core/chat_core.h"
#include "devserver/core/chat_seed.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/message_inject.h"
#include "devserver/server/account_db.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/notice_store.h"
#include "devserver/server/secure_random.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"

#include <QJsonArray>

namespace velora::devserver {

namespace {
// The names are plain literals: phone and username are ASCII, while the nickname is UTF-8 and must
// be decoded as such. The role is a reference, which is bound without reading the string, so this
// table does not depend on the role constants being constructed first.
struct DemoUser {
    const char* phone;
    const char* username;
    const char* nickname;
    const QString& role;
};

const DemoUser kDemoUsers[] = {
    {"13800000001", "velora01", "演示用户A", EnterpriseRole::kOwner},
    {"13800000002", "velora02", "演示用户B", EnterpriseRole::kMember},
};

// `length` characters drawn from `alphabet` (fewer than 256 of them).
QString randomText(const QString& alphabet, int length) {
    QString out;
    const int n = static_cast<int>(alphabet.size());
    // Bytes from `limit` up are thrown away so that each character is equally likely. For the ten
    // digits the limit is 250: byte 123 gives 123 % 10 = 3, while 250 to 255 would favour 0 to 5
    // if kept. With 32 characters the limit is 256 and nothing is lost. The alphabet must not be
    // empty, as its size is the divisor.
    const int limit = 256 - 256 % n;
    while (out.size() < length) {
        const QByteArray bytes = secureRandomBytes(32);
        // An empty result means the random source failed; returning here keeps the loop from
        // running forever, and callers test for the empty string.
        if (bytes.isEmpty()) return {};
        for (const char b : bytes) {
            const int v = static_cast<unsigned char>(b);
            if (v < limit && out.size() < length) out.append(alphabet.at(v % n));
        }
    }
    return out;
}

QString randomPassword() {
    static const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // Twelve draws from 48 letters and 8 digits miss the digits in about 16% of cases, (48/56)^12,
    // hence the retries. An empty candidate has neither kind, so a failing random source ends in
    // the empty result below.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = randomText(alphabet, 12);
        bool letter = false;
        bool digit = false;
        for (const QChar c : candidate) {
            letter = letter || c.isLetter();
            digit = digit || c.isDigit();
        }
        if (letter && digit) return candidate;
    }
    return {};
}

// Callers fill either `to` or `groupID` and leave the other empty. A message that cannot be stored
// is logged and seeding goes on.
void sendText(ChatCore& core, const QString& from, const QString& to, const QString& groupID, const QString& text) {
    InjectedMessage m;
    m.sender = from;
    m.receiver = to;
    m.groupID = groupID;
    m.elemType = SDK_ELEM_TYPE_TEXT;
    m.element = QJsonObject{{QStringLiteral("text"), text}};
    const InjectResult result = injectMessage(core, m);
    if (result.code != 0) Log::w(QStringLiteral("demo data: message not stored: ") + result.desc);
}
}  // namespace

// Makes the enterprise code first, since the accounts are bound to it, then the accounts, their
// chats and the notice. What the operator needs to sign in is collected in notes_. An empty
// demoPassword asks for a random one, shared by both accounts.
void AccountService::seedDemoData(const QString& demoPassword) {
    const QString password = demoPassword.isEmpty() ? randomPassword() : demoPassword;
    EnterpriseCode code;
    code.code = randomText(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), 6);
    code.name = QStringLiteral("Velora 演示企业");
    code.maxUserCount = 100;
    code.createdAtMs = nowMs();
    const auto savedCode = enterprise_->saveCode(code);
    // Returning here leaves "seeded" unset, so the setting does not claim demo data that was never
    // completed.
    if (password.isEmpty() || code.code.isEmpty() || !savedCode) {
        notes_.append(QStringLiteral("velora-devserver demo data could not be made"));
        return;
    }

    QStringList ids;
    notes_.append(QStringLiteral("velora-devserver demo enterprise-code %1").arg(savedCode->code));
    for (const DemoUser& user : kDemoUsers) {
        auto created = createAccount(QLatin1String(user.phone), password, QLatin1String(user.username),
                                     QString::fromUtf8(user.nickname), QStringLiteral("DEMO"));
        // createAccount returns either an account or something else; in the latter case, or if the
        // binding fails, the user is left out of `ids` and gets no note.
        const Account* account = std::get_if<Account>(&created);
        if (!account) continue;
        const auto binding = enterprise_->bind(account->id, savedCode->id, user.role, nowMs());
        if (!binding) continue;
        ids.append(account->chatUserId());
        // The password is given in this note but not in the settings written below, which is why
        // noteDemoData can only refer back to it.
        notes_.append(QStringLiteral("velora-devserver demo account phone=%1 username=%2 role=%3 password=%4")
                          .arg(account->phone, account->username, user.role, password));
    }
    // The friendship and the chats need both users, so one failed account skips this part while
    // the notice is still published.
    if (ids.size() == 2) {
        FriendStore(chat_).makeFriends(ids[0], ids[1]);
        sendText(chat_, ids[0], ids[1], {}, QStringLiteral("你好，我是演示用户A，欢迎体验 Velora。"));
        sendText(chat_, ids[1], ids[0], {}, QStringLiteral("你好！很高兴认识你。"));
        const QString groupID = randomText(QStringLiteral("0123456789"), 8);
        const QJsonObject group{{QStringLiteral("groupID"), groupID},
                                {QStringLiteral("groupName"), QStringLiteral("Velora 演示群")},
                                {QStringLiteral("memberList"), QJsonArray{QJsonObject{{QStringLiteral("userID"), ids[1]}}}}};
        // The group is created through the ordinary operation, acting as the first user, with the
        // second as a member. The greeting is sent only if that worked, as it needs the group to
        // exist.
        if (runOpAs(chat_, ids[0], QStringLiteral("group.create"), group).code == 0)
            sendText(chat_, ids[0], {}, groupID, QStringLiteral("欢迎加入 Velora 演示群！"));
    }
    Notice notice;
    notice.title = QStringLiteral("欢迎使用 Velora");
    notice.content = QStringLiteral("<p>这是本地演示服务器发布的第一条系统通知。</p>");
    notice.type = 1;
    notice.createdAtMs = nowMs();
    notices_->publish(notice, nowMs());
    db_->setSetting(QStringLiteral("seeded"), QStringLiteral("1"));
    // Kept so that noteDemoData can print the code again.
    db_->setSetting(QStringLiteral("demoCode"), savedCode->code);
    notes_.append(QStringLiteral("velora-devserver sms codes: GET http://127.0.0.1:%1/control/sms-code?phone=PHONE")
                      .arg(api_.port()));
}

// Fills the chats of the two demo accounts once and returns a line describing the outcome, whether
// it succeeded or not.
QString AccountService::seedDemoChats(int conversations, int messages,
                                      const std::function<void(const QString&)>& progress) {
    const QString done = QStringLiteral("demoChatsSeeded");
    // The stored value is both flag and message: any non-empty text means done, and it is quoted
    // in the reply.
    if (!db_->setting(done).isEmpty())
        return QStringLiteral("velora-devserver demo chats were seeded before: ") + db_->setting(done);
    QStringList ids;
    for (const DemoUser& user : kDemoUsers) {
        const auto account = accounts_->byPhone(QLatin1String(user.phone));
        // The source is checked as well as the phone number, so an account that someone registered
        // normally with a demo number is not filled with generated chats.
        if (account && account->registerSource == QLatin1String("DEMO")) ids.append(account->chatUserId());
    }
    if (ids.size() != 2) return QStringLiteral("velora-devserver demo chats not seeded: no demo accounts");
    const ChatSeedResult result = seedChats(chat_, {ids[0], ids[1], conversations, messages, progress});
    if (result.code != 0) return QStringLiteral("velora-devserver demo chats not seeded: ") + result.desc;
    // Uses the counts reported by the seeding, not those requested. With 50 and 1000 it begins "50
    // conversations and a 1000-message chat".
    const QString what = QStringLiteral("%1 conversations and a %2-message chat for %3")
                             .arg(result.conversations)
                             .arg(result.messages)
                             .arg(QLatin1String(kDemoUsers[0].phone));
    // Written after success alone, so a failed run can be tried again.
    db_->setSetting(done, what);
    return QStringLiteral("velora-devserver demo chats seeded: %1 (%2 ms)").arg(what).arg(result.elapsedMs);
}

// Rebuilds the sign-in notes from stored data without creating anything. The code is left out if
// none was recorded, and accounts that are gone or were not made by the demo seeding are skipped.
void AccountService::noteDemoData() {
    const QString code = db_->setting(QStringLiteral("demoCode"));
    if (!code.isEmpty()) notes_.append(QStringLiteral("velora-devserver demo enterprise-code %1").arg(code));
    for (const DemoUser& user : kDemoUsers) {
        const auto account = accounts_->byPhone(QLatin1String(user.phone));
        if (!account || account->registerSource != QLatin1String("DEMO")) continue;
        notes_.append(QStringLiteral("velora-devserver demo account phone=%1 username=%2 "
                                     "(password as printed at the first start, or sign in with an SMS code)")
                          .arg(account->phone, account->username));
    }
    notes_.append(QStringLiteral("velora-devserver sms codes: GET http://127.0.0.1:%1/control/sms-code?phone=PHONE")
                      .arg(api_.port()));
}

}  // namespace velora::devserver
