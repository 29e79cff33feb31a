// Seeded chats: many conversations, one long chat of every kind and a group,
// built from the requests the client sends and stored the way its sends are.
#include "devserver/core/chat_seed.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/group_store.h"
#include "devserver/core/media_store.h"
#include "devserver/core/message_inject.h"
#include "devserver/core/message_search.h"
#include "devserver/core/message_send.h"
#include "devserver/core/revoke_store.h"
#include "devserver/core/seed_media.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/chat_sdk/sdk_message_wire.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <random>

namespace velora::devserver {

namespace {
// Fills the chat database with demo data for one owner: generated peer users with a one-to-one
// conversation apiece, one long chat with a chosen peer, and a work group. Seeder::run checks the
// settings, stores the first two parts in one transaction and then builds the group. Message
// builders return an Outgoing, which send turns into the client's request and stores with a chosen
// time; voice messages are put together and stored directly. The order of steps matters: the list
// of peers feeds the conversations and the group invitations, and the latest chat messages feed
// replies and merged records.
constexpr qint64 kHour = 3600;

// Surnames and given names combine to 20 * 30 = 600 different nicknames; ensurePeers takes both
// sizes from the arrays, so entries can be added freely.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高"};
const char* const kGivenNames[] = {"伟",   "芳",   "娜",   "敏",   "静",   "丽",   "强",   "磊",   "洋",   "艳",
                                   "勇",   "军",   "杰",   "娟",   "涛",   "明",   "超",   "霞",   "平",   "刚",
                                   "浩然", "子涵", "欣怡", "梓轩", "宇航", "思远", "雨桐", "佳琪", "一诺", "书瑶"};

// The number of entries is the range of the draw in Dice::pick, so adding or removing one changes
// which texts a seed picks.
const char* const kShortTexts[] = {
    "好的，收到", "我看一下", "明天上午十点开会，记得带电脑", "这个需求下周能上线吗？", "已经提交了，麻烦帮忙审一下",
    "午饭一起吗？🍜", "哈哈哈哈 😂", "没问题 👍", "刚到公司", "稍等，我在开会", "文档我更新了，你再看看",
    "今天的构建又挂了，我来查一下", "测试环境好像有点慢", "周报发你邮箱了", "谢谢！", "辛苦了 🙏",
    "这个方案我觉得可以", "客户那边反馈挺好的", "晚上加个班把这个搞完", "周末有空吗？", "收到，马上处理",
    "我这边复现不了，你能发个截图吗", "好主意 💡", "下午三点我有空", "嗯嗯", "路上堵车，晚到十分钟",
    "版本号记得改一下", "这个 bug 已经修了", "明白", "OK"};

// The addresses stand at the start, middle or end of the text, with paths, a query string and
// punctuation nearby, so link detection meets varied input.
const char* const kLinkTexts[] = {
    "设计稿在这里：https://design.example.com/velora/chat-v2",
    "参考一下这篇文章 https://blog.example.org/2024/rendering-long-lists",
    "需求文档 https://docs.example.com/spec/1024 你先看看",
    "构建日志：https://ci.example.com/jobs/8812/console",
    "https://www.example.com/ 官网改版了",
    "会议链接 https://meet.example.com/j/552-381-907 ，十点开始",
    "这个库挺好用的 https://github.example.com/tools/formatter",
    "发票在这里下载 https://pay.example.net/invoice?id=20240611"};

// Joined in random order, repeats included, into the long texts of nextOf; seedChat also reaches
// them through the optional last piece of a mixed message.
const char* const kSentences[] = {
    "关于这次版本的发布计划，我整理了一下目前的进度和风险。", "前端部分基本完成，剩下一些样式细节需要和设计确认。",
    "后端接口已经联调通过，但是分页查询在数据量大的时候还有些慢。", "测试同学反馈了十几个问题，其中三个是高优先级的。",
    "我建议先把高优先级的问题修掉，其余的放到下一个迭代。", "另外，安装包的体积比上个版本大了不少，需要排查一下原因。",
    "文档方面，用户手册还缺少新功能的截图。", "如果大家没有异议，我们就按周五发布来准备。",
    "发布前一天晚上需要有人值班，处理可能出现的紧急问题。", "上线之后我们会持续观察一周的崩溃率和性能指标。",
    "有任何问题随时在群里说，或者直接找我。", "最后，感谢大家这段时间的辛苦付出！"};

// seedGroup sends each entry once, in this order, so the array's length sets how many plain
// messages the group gets.
const char* const kGroupTexts[] = {"大家好，这个群用来讨论新版本的事情", "收到 👌", "今天下午的评审改到四点"};

// A pseudo-random source with a fixed start: every seed makes the same chats.
class Dice {
public:
    // Gives 0 to n - 1. n must be at least 1, since the distribution needs its lower bound not to
    // exceed its upper one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    // Both ends are included: between(8, 240) can give 8 as well as 240.
    qint64 between(qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    // N is deduced from the array, so a text table needs no separate length; the array must not be
    // empty.
    template <typename T, size_t N>
    QString pick(const T (&items)[N]) {
        return QString::fromUtf8(items[below(static_cast<int>(N))]);
    }

private:
    // All draws share this engine, so one draw more or less anywhere changes everything drawn
    // after it. Message ids come from QUuid and times from the clock, so those differ between runs
    // regardless.
    std::mt19937 engine_{20240611u};
};

// QJsonObject keeps its keys sorted, so the output does not follow insertion order. Where the
// order has to match the client's, the JSON is written by hand instead, as in quoteCloudData.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The result includes the surrounding quotes and has quotes, backslashes and control characters
// escaped, so it can be placed straight into a JSON template.
QString jsonText(const QString& text) {
    // An array of one string gives the string's JSON form between the brackets.
    const QByteArray a = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// The cloud data of a reply, in the key order the client writes it.
QString quoteCloudData(const QString& messageID, const QString& text, const QString& senderNickname,
                       int messageType) {
    // The four values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a message text containing "%3" would be taken for a marker and corrupt the
    // JSON.
    return QStringLiteral("{\"quote\":{\"messageID\":%1,\"text\":%2,\"senderNickname\":%3,\"messageType\":%4}}")
        .arg(jsonText(messageID), jsonText(text), jsonText(senderNickname), QString::number(messageType));
}

// What a message shows in a merged record's abstract and a reply's quote.
QString summaryOf(const StoredMessage& m) {
    // Video, file and mixed messages are all custom elements, so they share the default label. A
    // text element without its text gives an empty string.
    switch (m.elemType) {
    case SDK_ELEM_TYPE_TEXT:
        return m.elements.value(QLatin1String("textElem")).toObject().value(QLatin1String("text")).toString();
    case SDK_ELEM_TYPE_IMAGE: return QStringLiteral("[图片]");
    case SDK_ELEM_TYPE_SOUND: return QStringLiteral("[语音]");
    case SDK_ELEM_TYPE_MERGER: return QStringLiteral("[聊天记录]");
    default: return QStringLiteral("[消息]");
    }
}

// A message about to be sent: its SDK record, the push text and, for an
// image, the media key of its upload.
struct Outgoing {
    // msgID stays empty except for merged records, whose id comes from message.createMerger; send
    // fills in an empty one.
    SdkMessage message;
    QString pushText;
    // Empty for all other kinds. When set, send replaces the wire form's imageElem with an object
    // holding just this key.
    QString mediaKey;
};

constexpr int kProgressEvery = 2000;  // chat messages between two progress lines

// Serves a single run: the dice, caches, peer list and result counters start fresh with the object
// and are never reset.
class Seeder {
public:
    // The clock is read once, so the times of the conversations and the long chat are all measured
    // back from the same instant however long seeding takes.
    Seeder(ChatCore& core, const ChatSeed& seed) : core_(core), seed_(seed), now_(Clock::instance().nowSecs()) {}

    ChatSeedResult run();

private:
    bool ensurePeers();
    bool seedConversations();
    bool seedChat();
    bool seedGroup();

    QString nickOf(const QString& userID);
    Outgoing text(const QString& text) const;
    Outgoing custom(const QJsonObject& payload, const QString& description) const;
    // Empty means a step failed and ends the whole seed; kinds that merely do not fit the moment
    // are replaced by a plain text instead.
    std::optional<Outgoing> nextOf(const QString& sender);
    std::optional<Outgoing> image(const QString& sender);
    std::optional<Outgoing> mergedRecord(const QString& sender);
    // Callers give either a receiver or a groupID and leave the other empty; an empty groupID is
    // what marks a one-to-one message. Participants are both users of a chat, or all members of
    // the group.
    std::optional<StoredMessage> send(const QString& sender, const QString& receiver, const QString& groupID,
                                      Outgoing out, qint64 time, const QStringList& participants);
    std::optional<StoredMessage> voice(const QString& sender, const QString& receiver, qint64 time);
    bool revoke(const StoredMessage& m, qint64 time);
    std::optional<SeedMedia::Stored> media(const QString& owner, const QString& name);
    void tell(const QString& line) const {
        if (seed_.progress) seed_.progress(line);
    }

    ChatCore& core_;
    ChatSeed seed_;
    qint64 now_;
    Dice dice_;
    // Counts grow as messages are stored, and fail() returns this same object, so a failed run
    // still carries what was filled in up to then.
    ChatSeedResult result_;
    QStringList peers_;
    QHash<QString, QString> nicks_;
    QHash<QString, SeedMedia::Stored> media_;  // by owner + "/" + name
    // Filled per sender by image() on that sender's first picture, so the same uploads serve all
    // later ones.
    QHash<QString, QStringList> imageKeys_;    // upload media keys by sender
    // Holds at most 12 messages, which covers both readers: replies look back 5 and merged records
    // up to 6.
    QList<StoredMessage> recent_;               // the chat's last messages, newest last
};

// Falls back to the user ID when the user is unknown or has no nickname. The answer is cached for
// the run, so a long chat does not query the user table for each message.
QString Seeder::nickOf(const QString& userID) {
    auto it = nicks_.constFind(userID);
    if (it != nicks_.constEnd()) return *it;
    const auto user = UserStore(core_).find(userID);
    const QString nick = user && !user->nickName.isEmpty() ? user->nickName : userID;
    nicks_.insert(userID, nick);
    return nick;
}

// IDs are the owner's ID, "-seed-" and a number padded to four digits, so a repeated seed for the
// same owner finds the same users. Those that exist are kept as they are and still added to
// peers_.
bool Seeder::ensurePeers() {
    UserStore users(core_);
    constexpr int kGiven = static_cast<int>(std::size(kGivenNames));
    constexpr int kNames = static_cast<int>(std::size(kSurnames)) * kGiven;
    for (int i = 1; i <= seed_.conversations; ++i) {
        const QString id = QStringLiteral("%1-seed-%2").arg(seed_.owner).arg(i, 4, 10, QLatin1Char('0'));
        // The given name changes fastest: i = 1 takes the first of both lists, i = 31 gives n = 30
        // and so the second surname with the first given name.
        const int n = (i - 1) % kNames;
        QString nick = QString::fromUtf8(kSurnames[n / kGiven]) + QString::fromUtf8(kGivenNames[n % kGiven]);
        // From the 601st peer on, the names repeat and get a number: i = 601 has n = 0 again and
        // the suffix 600 / 600 + 1 = 2.
        if (i > kNames) nick += QString::number((i - 1) / kNames + 1);
        if (!users.exists(id) && !users.upsert({id, nick, {}, {}, 0, {}})) return false;
        peers_.append(id);
    }
    return true;
}

Outgoing Seeder::text(const QString& text) const {
    Outgoing out;
    out.message.elemType = SDK_ELEM_TYPE_TEXT;
    out.message.textElem = SdkTextElem{text};
    out.pushText = text;
    return out;
}

// A custom message: the payload as the client's upload finished it (its keys
// in the order a JSON object keeps them, as the client sends it).
Outgoing Seeder::custom(const QJsonObject& payload, const QString& description) const {
    Outgoing out;
    out.message.elemType = SDK_ELEM_TYPE_CUSTOM;
    out.message.customElem = SdkCustomElem{compact(payload), description, QString()};
    out.pushText = description;
    return out;
}

// Each file is stored once per owner and then reused by its URL. A failure is not cached, so it is
// passed to the caller and a later call would try again.
std::optional<SeedMedia::Stored> Seeder::media(const QString& owner, const QString& name) {
    const QString key = owner + QLatin1Char('/') + name;
    if (auto it = media_.constFind(key); it != media_.constEnd()) return *it;
    const auto stored = SeedMedia::store(core_, owner, name);
    if (stored) media_.insert(key, *stored);
    return stored;
}

std::optional<Outgoing> Seeder::image(const QString& sender) {
    // Creates an empty list for a new sender. The reference stays valid because nothing below
    // inserts into imageKeys_.
    QStringList& keys = imageKeys_[sender];
    if (keys.isEmpty()) {
        // Uploaded as the client uploads a picture before sending it.
        for (int i = 0; i < SeedMedia::kImageCount; ++i) {
            const QByteArray jpeg = SeedMedia::image(i);
            const QJsonObject args{{QStringLiteral("fileName"), QStringLiteral("photo%1.jpg").arg(i + 1)},
                                   {QStringLiteral("data"), QString::fromLatin1(jpeg.toBase64())}};
            const OpResult up = runOpAs(core_, sender, QStringLiteral("message.uploadImage"), args);
            // The list may be partly filled at this point; that has no effect on later pictures,
            // since the empty result stops the run.
            if (up.code != 0) return std::nullopt;
            keys.append(up.data.toObject().value(QLatin1String("mediaKey")).toString());
        }
    }
    Outgoing out;
    out.message.elemType = SDK_ELEM_TYPE_IMAGE;
    // Only the key is set and the message's own image element stays empty; send writes the key
    // into the request.
    out.mediaKey = keys.at(dice_.below(static_cast<int>(keys.size())));
    out.pushText = QStringLiteral("[图片]");
    return out;
}

std::optional<Outgoing> Seeder::mergedRecord(const QString& sender) {
    QStringList ids, names, abstracts;
    // Takes 3 to 6 messages, or fewer near the start of the chat. With 12 in recent_ and a draw of
    // 2 the count is 5, so the loop covers indexes 7 to 11.
    const int count = std::min<int>(static_cast<int>(recent_.size()), 3 + dice_.below(4));
    for (qsizetype i = recent_.size() - count; i < recent_.size(); ++i) {
        const StoredMessage& m = recent_.at(i);
        // Revoked messages are skipped, not replaced, so a record can hold fewer messages than
        // count.
        if (m.status == SDK_MSG_STATUS_LOCAL_REVOKED) continue;
        const QString name = nickOf(m.sender);
        if (!names.contains(name)) names.append(name);
        ids.append(m.msgID);
        // The abstract stops at four lines, while ids goes on collecting every message of the
        // record.
        if (abstracts.size() < 4) abstracts.append(name + QStringLiteral(": ") + summaryOf(m));
    }
    // Happens for the first message of the chat or when all the messages looked at were revoked;
    // nextOf then sends a short text.
    if (ids.isEmpty()) return std::nullopt;
    QString title = names[0];
    if (names.size() == 2) title += QStringLiteral("和") + names[1];
    if (names.size() > 2) title += QStringLiteral("、") + names[1] + QStringLiteral("等");
    title += QStringLiteral("的聊天记录");
    const OpResult created = runOpAs(core_, sender, QStringLiteral("message.createMerger"),
                                     QJsonObject{{QStringLiteral("msgIDList"), QJsonArray::fromStringList(ids)},
                                                 {QStringLiteral("title"), title},
                                                 {QStringLiteral("abstractList"), QJsonArray::fromStringList(abstracts)}});
    if (created.code != 0) return std::nullopt;
    const SdkMessage record = SdkMessage::fromJson(created.data.toObject());
    Outgoing out;
    // Keeping the id given by the operation stops send from making a new one, so the message sent
    // is the record just created.
    out.message.msgID = record.msgID;
    out.message.elemType = SDK_ELEM_TYPE_MERGER;
    out.message.mergerElem = record.mergerElem;
    out.pushText = QStringLiteral("[聊天记录]");
    return out;
}

// The next message of the long chat, of a kind drawn by weight.
std::optional<Outgoing> Seeder::nextOf(const QString& sender) {
    // The limits below are cumulative: a roll of 50 passes 36, 44 and 48 and lands in the reply
    // range 48 to 55, which is 8 in 100. These shares apply to what seedChat leaves after voice
    // and revoked messages, 89 in 100 of the chat.
    const int roll = dice_.below(100);
    if (roll < 36) return text(dice_.pick(kShortTexts));
    if (roll < 44) return text(dice_.pick(kLinkTexts));
    if (roll < 48) {
        QString body;
        // Gives 6 to 12 sentences; the line breaks fall after the 4th, 8th and 12th.
        const int sentences = 6 + dice_.below(7);
        for (int i = 0; i < sentences; ++i) {
            body += dice_.pick(kSentences);
            if (i % 4 == 3) body += QLatin1Char('\n');
        }
        return text(body);
    }
    // Without an earlier message there is nothing to quote, and such a roll falls through to the
    // image case below.
    if (roll < 56 && !recent_.isEmpty()) {
        // Picks one of the last five messages: with 12 in the list, index 11 minus 0 to 4. The min
        // keeps the index from going negative while the list is still short.
        const StoredMessage& quoted = recent_.at(recent_.size() - 1 - dice_.below(std::min<int>(5, recent_.size())));
        // Only texts and images that were not revoked are quoted; after any other pick the message
        // goes out as a plain short text.
        if (quoted.status != SDK_MSG_STATUS_LOCAL_REVOKED &&
            (quoted.elemType == SDK_ELEM_TYPE_TEXT || quoted.elemType == SDK_ELEM_TYPE_IMAGE)) {
            Outgoing reply = text(dice_.pick(kShortTexts));
            reply.message.cloudCustomData =
                quoteCloudData(quoted.msgID, summaryOf(quoted), nickOf(quoted.sender), quoted.elemType);
            return reply;
        }
        return text(dice_.pick(kShortTexts));
    }
    if (roll < 67) return image(sender);
    if (roll < 72) {
        const auto video = media(sender, QStringLiteral("video"));
        const auto cover = media(sender, QStringLiteral("cover"));
        if (!video || !cover) return std::nullopt;
        const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("video")},
                                  {QStringLiteral("fileName"), video->fileName},
                                  {QStringLiteral("fileSize"), video->size},
                                  {QStringLiteral("videoUrl"), video->url},
                                  {QStringLiteral("videoCoverUrl"), cover->url},
                                  {QStringLiteral("videoDuration"), 0},
                                  {QStringLiteral("uploading"), false}};
        return custom(payload, QStringLiteral("[视频]"));
    }
    if (roll < 78) {
        // The file name serves as description and push text too, so the notification shows which
        // file was sent.
        const auto file = media(sender, SeedMedia::fileNames().at(dice_.below(SeedMedia::fileNames().size())));
        if (!file) return std::nullopt;
        const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("file")},
                                  {QStringLiteral("fileName"), file->fileName},
                                  {QStringLiteral("fileSize"), file->size},
                                  {QStringLiteral("fileUrl"), file->url},
                                  {QStringLiteral("uploading"), false}};
        return custom(payload, file->fileName);
    }
    if (roll < 84) {
        const auto picture = image(sender);
        if (!picture) return std::nullopt;
        // A mixed message is a custom payload, which has no image element to carry a media key, so
        // the uploaded picture is embedded by its URL.
        const QString url = MediaStore(core_).urlFor(picture->mediaKey);
        QJsonArray pieces{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                      {QStringLiteral("text"), dice_.pick(kShortTexts)}},
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("imageUrl"), url}}};
        if (dice_.chance(0.5))
            pieces.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                      {QStringLiteral("text"), dice_.pick(kSentences)}});
        return custom(QJsonObject{{QStringLiteral("type"), QStringLiteral("richText")}, {QStringLiteral("pieces"), pieces}},
                      QStringLiteral("[混合消息]"));
    }
    if (roll < 87) {
        // An empty result covers both no usable messages and a refused createMerger, so neither
        // stops the seed.
        if (auto record = mergedRecord(sender)) return record;
        return text(dice_.pick(kShortTexts));
    }
    return text(dice_.pick(kShortTexts));  // the rest: voice and revoked texts, chosen by the caller
}

// Builds the request the client's SDK sends for `out` and stores what
// message.send makes of it, at `time`.
std::optional<StoredMessage> Seeder::send(const QString& sender, const QString& receiver, const QString& groupID,
                                          Outgoing out, qint64 time, const QStringList& participants) {
    // Reading the request and storing it are separate calls here, not one message.send operation,
    // because the timestamp has to be replaced in between.
    if (out.message.msgID.isEmpty()) out.message.msgID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString nick = nickOf(sender);
    SdkOfflinePushInfo push;
    push.title = nick;
    // A one-to-one push shows just the text, as its title already names the sender; in a group the
    // sender's nickname is put in front of the text.
    push.desc = groupID.isEmpty() || nick.isEmpty() ? out.pushText : nick + QStringLiteral(": ") + out.pushText;
    // The conversation the receiver opens, keys in the order the client writes them.
    push.ext = QStringLiteral("{\"conversationID\":%1,\"type\":%2}")
                   .arg(jsonText(groupID.isEmpty() ? QStringLiteral("c2c_") + sender : QStringLiteral("group_") + groupID),
                        jsonText(groupID.isEmpty() ? QStringLiteral("c2c") : QStringLiteral("group")));
    push.oppoCategory = push.vivoCategory = push.huaweiCategory = QStringLiteral("IM");
    push.vivoClassification = 1;
    QJsonObject wire = toWire(out.message);
    // Replaces whatever toWire wrote for the image, since the request refers to the upload by its
    // key.
    if (!out.mediaKey.isEmpty()) wire.insert(QStringLiteral("imageElem"), QJsonObject{{QStringLiteral("mediaKey"), out.mediaKey}});
    const QJsonObject args{{QStringLiteral("receiver"), receiver},
                           {QStringLiteral("groupID"), groupID},
                           {QStringLiteral("priority"), SDK_PRIORITY_DEFAULT},
                           {QStringLiteral("onlineUserOnly"), false},
                           {QStringLiteral("needReadReceipt"), true},
                           {QStringLiteral("offlinePushInfo"), push.toJson()},
                           {QStringLiteral("message"), wire}};
    auto read = readSentMessage(core_, sender, args);
    // An OpResult in the variant means the request was refused; a StoredMessage means it was
    // accepted.
    if (std::holds_alternative<OpResult>(read)) return std::nullopt;
    StoredMessage m = std::get<StoredMessage>(std::move(read));
    // Must come before storeMessage, or the message would be stored with the time readSentMessage
    // gave it and not its place in the past.
    m.timestamp = time;
    if (!storeMessage(core_, m, participants)) return std::nullopt;
    return m;
}

// A voice message as the control API injects one (this client records none).
std::optional<StoredMessage> Seeder::voice(const QString& sender, const QString& receiver, qint64 time) {
    // This path skips readSentMessage, so the thread, status, nickname and face URL that a sent
    // message gets there have to be set by hand below.
    const auto clip = media(sender, SeedMedia::voiceNames().at(dice_.below(SeedMedia::voiceNames().size())));
    if (!clip) return std::nullopt;
    QJsonObject element{{QStringLiteral("duration"), clip->durationSecs}};
    placeMediaUrl(SDK_ELEM_TYPE_SOUND, element, clip->url, clip->size);
    StoredMessage m;
    m.msgID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.sender = sender;
    m.receiver = receiver;
    m.thread = MessageStore::c2cThread(sender, receiver);
    m.elemType = SDK_ELEM_TYPE_SOUND;
    m.elements = QJsonObject{{QStringLiteral("soundElem"), element}};
    m.status = SDK_MSG_STATUS_SEND_SUCC;
    m.senderNickName = nickOf(sender);
    m.timestamp = time;
    if (const auto user = UserStore(core_).find(sender)) m.senderFaceUrl = user->faceUrl;
    if (!storeMessage(core_, m, {sender, receiver})) return std::nullopt;
    return m;
}

// Revoked by its sender shortly after it was sent, as message.revoke does.
bool Seeder::revoke(const StoredMessage& m, qint64 time) {
    // The search index is marked only once the store has accepted the revoke; both must succeed,
    // or the seed stops.
    return RevokeStore(core_).revoke(m.msgID, m.sender, nickOf(m.sender), time) &&
           MessageSearchIndex(core_).markRevoked(m.msgID);
}

// Spreads the conversations over 90 days, with the step held between one minute and six hours:
// 1000 peers give 7776000 / 1000 = 7776 seconds, while 100 would give 77760 and are held to 21600.
// The max avoids a division by zero when there are no peers.
bool Seeder::seedConversations() {
    // Newest first, a few hours apart at most, the newest five minutes ago.
    const qint64 step = std::clamp<qint64>(90 * 24 * kHour / std::max(1, seed_.conversations), 60, 6 * kHour);
    for (int i = 0; i < peers_.size(); ++i) {
        const QString& peer = peers_.at(i);
        // Two of three conversations end with a message from the peer; those at i = 2, 5, 8 and so
        // on come from the owner.
        const bool fromPeer = i % 3 != 2;
        const QString sender = fromPeer ? peer : seed_.owner;
        const QString receiver = fromPeer ? seed_.owner : peer;
        const QString body = i % 7 == 3 ? dice_.pick(kLinkTexts) : dice_.pick(kShortTexts);
        if (!send(sender, receiver, {}, text(body), now_ - 5 * 60 - i * step, {sender, receiver})) return false;
        ++result_.conversations;
    }
    return true;
}

bool Seeder::seedChat() {
    const int total = seed_.messages;
    if (total == 0) return true;
    // Times from the newest (a minute ago) back: bursts of messages a few
    // seconds to minutes apart, with pauses of hours between them.
    QList<qint64> times(total);
    qint64 t = now_ - 60;
    // Times are filled from the end so that the newest is fixed and the chat reaches back as far
    // as it needs. Each gap is at least 8 seconds, so the times rise strictly with the index and
    // the loop below stores the messages in time order.
    for (int i = total - 1; i >= 0; --i) {
        times[i] = t;
        t -= dice_.chance(0.08) ? dice_.between(kHour, 40 * kHour) : dice_.between(8, 240);
    }
    QString sender = seed_.owner;
    for (int i = 0; i < total; ++i) {
        // The sender changes with a chance of 45 in 100 and otherwise stays, so one person often
        // sends several messages in a row. The draw is also made for the first message, so either
        // user can open the chat.
        if (dice_.chance(0.45)) sender = sender == seed_.owner ? seed_.peer : seed_.owner;
        const QString receiver = sender == seed_.owner ? seed_.peer : seed_.owner;
        const int roll = dice_.below(100);
        std::optional<StoredMessage> m;
        // Rolls 0 to 6 give a voice message, 7 to 10 a text that is revoked at once, and the rest
        // go to nextOf.
        if (roll < 7) {
            m = voice(sender, receiver, times[i]);
        } else if (roll < 11) {
            m = send(sender, receiver, {}, text(dice_.pick(kShortTexts)), times[i], {sender, receiver});
            if (m && !revoke(*m, std::min(times[i] + 20, now_))) return false;
            // The revoke changed the database and not this copy. Without the new status, later
            // replies and merged records would use the revoked text from recent_.
            if (m) m->status = SDK_MSG_STATUS_LOCAL_REVOKED;
        } else {
            auto out = nextOf(sender);
            if (!out) return false;
            m = send(sender, receiver, {}, std::move(*out), times[i], {sender, receiver});
        }
        if (!m) return false;
        recent_.append(*m);
        if (recent_.size() > 12) recent_.removeFirst();
        ++result_.messages;
        // No line is sent for the last message, since run reports the saving step next: 4000
        // messages give one line, at 2000.
        if (result_.messages % kProgressEvery == 0 && result_.messages < total)
            tell(QStringLiteral("chat: %1 of %2 messages").arg(result_.messages).arg(total));
    }
    return true;
}

bool Seeder::seedGroup() {
    const QString& owner = seed_.owner;
    GroupStore groups(core_);
    QString groupID;
    // The dice start the same in each run, so repeating a seed can draw an ID that is already
    // taken; the loop then draws again, up to 32 times.
    for (int attempt = 0; attempt < 32 && groupID.isEmpty(); ++attempt) {
        const QString candidate = QString::number(dice_.between(10000000, 99999999));
        if (!groups.find(candidate)) groupID = candidate;
    }
    if (groupID.isEmpty()) return false;
    const QJsonObject create{
        {QStringLiteral("groupID"), groupID},
        {QStringLiteral("groupType"), QLatin1String(SDK_GROUP_TYPE_WORK)},
        {QStringLiteral("groupName"), QStringLiteral("新版本项目组")},
        {QStringLiteral("memberList"), QJsonArray{QJsonObject{{QStringLiteral("userID"), seed_.peer}}}}};
    if (runOpAs(core_, owner, QStringLiteral("group.create"), create).code != 0) return false;
    // Set as soon as the group exists, so the result names it even when a later step fails.
    result_.groupID = groupID;
    // Tips, made by the group operations themselves.
    const QStringList invited = peers_.mid(0, 4);
    // With no conversations there are no generated peers to invite, and the group consists of the
    // owner and the chat peer.
    if (!invited.isEmpty() &&
        runOpAs(core_, owner, QStringLiteral("group.invite"),
                QJsonObject{{QStringLiteral("groupID"), groupID},
                            {QStringLiteral("userIDList"), QJsonArray::fromStringList(invited)}})
                .code != 0)
        return false;
    if (runOpAs(core_, owner, QStringLiteral("group.setInfo"),
                QJsonObject{{QStringLiteral("groupID"), groupID},
                            {QStringLiteral("groupType"), QLatin1String(SDK_GROUP_TYPE_WORK)},
                            {QStringLiteral("notification"), QStringLiteral("每周五下午三点例会，请准时参加。")}})
            .code != 0)
        return false;
    if (runOpAs(core_, owner, QStringLiteral("group.setMemberRole"),
                QJsonObject{{QStringLiteral("groupID"), groupID},
                            {QStringLiteral("userID"), seed_.peer},
                            {QStringLiteral("role"), SDK_GROUP_MEMBER_ROLE_ADMIN}})
            .code != 0)
        return false;

    // Then a few messages, two of them mentions.
    const QStringList members = groups.memberIDs(groupID);
    // Begun only after the group operations have ended, so it covers just the messages sent below.
    // The member list read above already includes the invited users.
    SqlTransaction tx(core_.database());
    if (!tx.active()) return false;
    // Read afresh because now_ dates from before the whole seed and could place these messages
    // ahead of the tips.
    const qint64 time = Clock::instance().nowSecs();
    QStringList speakers{owner, seed_.peer};
    speakers += invited;
    for (int i = 0; i < static_cast<int>(std::size(kGroupTexts)); ++i) {
        // The owner speaks first, then the chat peer, then the first invited user; without invited
        // users the third text goes back to the owner, as 2 % 2 = 0.
        const QString& from = speakers.at(i % speakers.size());
        if (!send(from, {}, groupID, text(QString::fromUtf8(kGroupTexts[i])), time, members)) return false;
    }
    Outgoing mention = text(QLatin1Char('@') + nickOf(owner) + QStringLiteral(" 这个需求麻烦你看一下"));
    // The text shows the nickname, but the mention itself is carried by the user ID in this list,
    // so both have to be set.
    mention.message.groupAtUserList = {owner};
    if (!send(seed_.peer, {}, groupID, mention, time, members)) return false;
    Outgoing all = text(QStringLiteral("@所有人 明天的发布会请大家提前十分钟到"));
    all.message.groupAtUserList = {QLatin1String(SDK_AT_ALL_MARKER)};
    if (!send(seed_.peer, {}, groupID, all, time, members)) return false;
    if (!tx.commit()) return false;
    // The group's thread: its tips and the messages above.
    const auto count = Sql::scalar(core_.database(), QStringLiteral("SELECT COUNT(*) FROM messages WHERE thread = ?"),
                                   {MessageStore::groupThread(groupID)});
    // The messages are already committed here, so a failed count reports 0 and does not fail the
    // seed.
    result_.groupMessages = count ? count->toInt() : 0;
    return true;
}

ChatSeedResult Seeder::run() {
    QElapsedTimer timer;
    timer.start();
    // Keeps the counts and group ID gathered so far and adds the error; elapsedMs is not set on
    // this path.
    auto fail = [this](int code, const QString& desc) {
        result_.code = code;
        result_.desc = desc;
        return result_;
    };
    if (!core_.isOpen()) return fail(SDK_ERR_FAILED, QStringLiteral("chat service not open"));
    UserStore users(core_);
    // All settings are checked before the first write, so a refused request leaves the database as
    // it was.
    if (!OpArgs::validUserID(seed_.owner) || !users.exists(seed_.owner))
        return fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown owner"));
    // Owner and peer must differ because the long chat tells its two sides apart by comparing the
    // sender with the owner.
    if (!OpArgs::validUserID(seed_.peer) || !users.exists(seed_.peer) || seed_.peer == seed_.owner)
        return fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: peer must be another existing user"));
    if (seed_.conversations < 0 || seed_.conversations > kMaxSeedConversations)
        return fail(SDK_ERR_INVALID_PARAMETERS,
                    QStringLiteral("invalid parameter: conversations must be 0 to %1").arg(kMaxSeedConversations));
    if (seed_.messages < 0 || seed_.messages > kMaxSeedMessages)
        return fail(SDK_ERR_INVALID_PARAMETERS,
                    QStringLiteral("invalid parameter: messages must be 0 to %1").arg(kMaxSeedMessages));
    {
        // One transaction covers the peers, the conversations and the whole long chat, including
        // the uploads and merged records made on the way. The block ends it before seedGroup
        // begins its own.
        SqlTransaction tx(core_.database());
        tell(QStringLiteral("peers: %1 chat users").arg(seed_.conversations));
        if (!tx.active() || !ensurePeers()) return fail(SDK_ERR_FAILED, QStringLiteral("service error"));
        tell(QStringLiteral("conversations: %1 one-to-one conversations").arg(peers_.size()));
        if (!seedConversations()) return fail(SDK_ERR_FAILED, QStringLiteral("service error"));
        tell(QStringLiteral("chat: %1 messages").arg(seed_.messages));
        if (!seedChat()) return fail(SDK_ERR_FAILED, QStringLiteral("service error"));
        tell(QStringLiteral("saving: %1 conversations, %2 messages").arg(result_.conversations).arg(result_.messages));
        if (!tx.commit()) return fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    }
    tell(QStringLiteral("group: a group with its members and messages"));
    // The conversations and the chat are committed by now, so an error from here on leaves them in
    // place.
    if (!seedGroup()) return fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    result_.elapsedMs = timer.elapsed();
    return result_;
}
}  // namespace

// The code and desc of a failed run are not included, so a caller has to look at those fields
// itself.
QJsonObject ChatSeedResult::toJson() const {
    return QJsonObject{{QStringLiteral("groupID"), groupID},
                       {QStringLiteral("conversations"), conversations},
                       {QStringLiteral("messages"), messages},
                       {QStringLiteral("groupMessages"), groupMessages},
                       {QStringLiteral("elapsedMs"), elapsedMs}};
}

// A new Seeder for each call gives the dice their fixed start again and leaves no cached nicknames
// or media keys from an earlier seed.
ChatSeedResult seedChats(ChatCore& core, const ChatSeed& seed) { return Seeder(core, seed).run(); }

}  // namespace velora::devserver
