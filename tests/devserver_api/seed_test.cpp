// Seeded chats (POST /control/seed) read back through the chat service as
// the client reads them: the conversation list, history pages, every kind
// of message, the media behind them, the group with its tips and mentions.
#include "api_fixture.h"
#include "chat_test_socket.h"
#include "dev_server_process.h"
#include "seed_control.h"

#include "domain/chat/chat_message.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_message.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace velora::test {
namespace {

// Seeds chats through the control API and reads them back over a chat socket, so that what the
// seeding reports is compared with what a client receives. The fixture signs in over HTTP, trades
// the token for a chat signature and logs the socket in with it; its two tests then work on that
// one connection. The read-back goes from the list to the histories and on to the media, because
// message ids and URLs found in the history feed the later requests. The last test stands apart:
// it starts server processes with a seeding option and judges them by their console output.
class SeedTest : public AccountApiTest {
protected:
    void SetUp() override {
        AccountApiTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a fixture that is half set up.
        if (HasFatalFailure()) return;
        const QJsonArray accounts = control("/state").object().value("accounts").toArray();
        a = accounts[0].toObject().value("imUserId").toString();
        b = accounts[1].toObject().value("imUserId").toString();
        const QJsonObject sig = post("/chat/user-sig", {}, tokenFor("velora01", kDemoPassword)).object();
        ASSERT_TRUE(socket.open(server.apiPort()));
        // The default of -1 makes a reply without a numeric code fail; with a plain toInt() a
        // missing code would read as 0, the value for success. The app id arrives as text and is
        // sent on as a number.
        ASSERT_EQ(socket.request("login", {{"userID", sig.value("imUserId")},
                                           {"userSig", sig.value("userSig")},
                                           {"appID", sig.value("sdkAppId").toString().toLongLong()}})
                      .value("code")
                      .toInt(-1),
                  0);
    }

    // Fetches a single page of at most 100 entries and does not ask for a next one, so sizes taken
    // from it are complete only while the account has no more than that. A reply without the list
    // reads as an empty array.
    QJsonArray conversations() {
        return socket.request("conversation.getList", {{"nextSeq", "0"}, {"count", 100}})
            .value("data").toObject().value("conversationList").toArray();
    }

    // Every page of the history with `args` ({"userID"} or {"groupID"}), newest first.
    QList<QJsonArray> historyPages(QJsonObject args, int count) {
        // The first request carries no lastMsgID and so begins at the newest message. The empty
        // page that ends the walk is kept in the result, and callers see it as a last page of size
        // 0. `args` is a copy, so the keys added here do not reach the caller.
        QList<QJsonArray> pages;
        args.insert("count", count);
        args.insert("getType", SDK_GET_CLOUD_OLDER_MSG);
        for (;;) {
            const QJsonArray page = socket.request("message.getHistory", args).value("data").toObject()
                                        .value("messageList").toArray();
            pages.append(page);
            // The page limit ends the walk if the server keeps answering with messages, for
            // example the same page again. It is tested after the append, so at most 101 pages
            // come back.
            if (page.isEmpty() || pages.size() > 100) return pages;
            // Pages run from new to old, so the last entry is the oldest seen so far and the next
            // page goes on behind it. The call to last() relies on the return above for an empty
            // page.
            args.insert("lastMsgID", page.last().toObject().value("msgID"));
        }
    }

    // Chat user ids of the first and second account in the control state: `a` is passed as the
    // owner of the seeded chats, `b` as the peer who gets the long chat.
    QString a, b;
    ChatTestSocket socket;
};

// Checks one seeding against itself from several sides: the counts in its answer, the conversation
// list, the paged history with the peer, the media and the group's history. The counts fit
// together only if nothing else writes to these chats meanwhile.
TEST_F(SeedTest, SeededChatsReadBackThroughTheChatService) {
    const int before = static_cast<int>(conversations().size());  // the demo chat and group
    const ControlSeedResult seeded = seedThroughControlApi(server.apiPort(), a, b, 20, 200);
    ASSERT_TRUE(seeded.ok) << seeded.error.toStdString();
    EXPECT_EQ(seeded.data.value("conversations").toInt(), 20);
    EXPECT_EQ(seeded.data.value("messages").toInt(), 200);
    const QString groupID = seeded.data.value("groupID").toString();

    // The list: 20 new conversations and the new group, each with its last message.
    const QJsonArray list = conversations();
    // The 21 are 20 new one-to-one chats and one group. The 200 messages add no entry, because
    // they go into the chat with `b`, which already exists from the demo data.
    ASSERT_EQ(list.size(), before + 21);
    int seededPeers = 0;
    QString peerLastID;
    for (const QJsonValue v : list) {
        const QJsonObject c = v.toObject();
        EXPECT_TRUE(c.value("lastMessage").isObject()) << c.value("conversationID").toString().toStdString();
        // Kept for the comparison further down, where the history shows which message is really
        // the newest.
        if (c.value("userID").toString() == b) peerLastID = c.value("lastMessage").toObject().value("msgID").toString();
        // Seeded peers have ids made of the owner's id and "-seed-", which keeps `b` and the
        // groups out of this count.
        if (c.value("userID").toString().startsWith(a + "-seed-")) ++seededPeers;
        if (c.value("groupID").toString() == groupID) {
            EXPECT_FALSE(c.value("groupAtInfoList").toArray().isEmpty());  // "someone mentioned me"
        }
    }
    EXPECT_EQ(seededPeers, 20);

    // The chat with the peer: the two demo messages and the 200 seeded ones
    // in pages of 50, newest first, over more than one day.
    const QList<QJsonArray> pages = historyPages({{"userID", b}}, 50);
    QList<int> sizes;
    QList<SdkMessage> messages;
    for (const QJsonArray& page : pages) {
        sizes.append(static_cast<int>(page.size()));
        for (const QJsonValue v : page) messages.append(SdkMessage::fromJson(v.toObject()));
    }
    // 202 messages in pages of 50 give four full pages, the 2 left over, and then the empty page
    // that stopped the walk.
    EXPECT_EQ(sizes, (QList<int>{50, 50, 50, 50, 2, 0}));
    QSet<QDate> days;
    // The pages were joined into one list, so comparing neighbours also covers the step from one
    // page to the next.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        days.insert(QDateTime::fromSecsSinceEpoch(messages[i].timestamp).date());
        if (i == 0) continue;
        const SdkMessage& newer = messages[i - 1];
        const SdkMessage& older = messages[i];
        // Timestamps are whole seconds, so several messages can share one; the sequence number
        // then decides. Both comparisons are strict, so a message delivered twice fails here too.
        EXPECT_TRUE(older.timestamp < newer.timestamp ||
                    (older.timestamp == newer.timestamp && older.seqNumber() < newer.seqNumber()))
            << "out of order at " << i;
    }
    EXPECT_GT(days.size(), 1);
    // The conversation's last message is its newest, though the seeded ones were stored after the demo messages.
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(peerLastID.toStdString(), messages.first().msgID.toStdString());

    // Every kind, in the forms the client reads.
    QSet<QString> kinds;
    // Filled by the loop and used for the fetches after it. Each holds the last match, which is
    // the oldest message of its kind as the list runs from new to old. A fileSize of -1 can never
    // equal the size of a body, so a file message without a size fails.
    QString mergedID, imageUrl, fileUrl;
    qint64 fileSize = -1;
    for (const SdkMessage& m : messages) {
        const ChatMessage c = ChatMessage::fromSdkMessage(m);
        // Tested before the kind, since a revoked message still has an elemType; the `continue`
        // keeps it from being counted under that kind as well.
        if (m.status == SDK_MSG_STATUS_LOCAL_REVOKED) {
            kinds.insert("revoked");
            EXPECT_TRUE(m.revokerInfo.has_value());
            continue;
        }
        switch (m.elemType) {
        case SDK_ELEM_TYPE_TEXT:
            kinds.insert("text");
            // Link, long text and reply are all text messages, told apart by their content, so one
            // message may add several entries. The length of 120 counts UTF-16 units, not bytes.
            if (m.textElem->text.contains("https://")) kinds.insert("link");
            if (m.textElem->text.size() > 120) kinds.insert("long text");
            if (c.quoteMessage()) {
                kinds.insert("reply");
                EXPECT_FALSE(c.quoteMessage()->messageID.isEmpty());
            }
            break;
        case SDK_ELEM_TYPE_IMAGE:
            kinds.insert("image");
            imageUrl = c.imageUrl().value_or(QString());
            EXPECT_GT(c.imageWidth().value_or(0), 0);
            break;
        case SDK_ELEM_TYPE_SOUND:
            kinds.insert("voice");
            EXPECT_GT(m.soundElem->duration, 0);
            EXPECT_FALSE(m.soundElem->url.isEmpty());
            break;
        case SDK_ELEM_TYPE_MERGER:
            kinds.insert("merged");
            mergedID = m.msgID;
            EXPECT_TRUE(m.mergerElem->title.endsWith(QStringLiteral("的聊天记录")));
            EXPECT_FALSE(m.mergerElem->abstractList.isEmpty());
            break;
        case SDK_ELEM_TYPE_CUSTOM:
            // Several forms share the custom kind and are told apart by which accessors give a
            // value. A custom message that fits none of them passes silently here; a form that
            // never turns up is caught when the whole set is compared below.
            if (c.richTextPieces() && !c.richTextPieces()->isEmpty()) kinds.insert("rich text");
            // A video counts only with both its own URL and a cover; one without a cover would
            // leave "video" out of the set.
            if (!c.videoUrl().value_or(QString()).isEmpty() && !c.videoCoverUrl().value_or(QString()).isEmpty())
                kinds.insert("video");
            if (!c.fileUrl().value_or(QString()).isEmpty()) {
                kinds.insert("file");
                fileUrl = *c.fileUrl();
                fileSize = c.fileSize().value_or(-1);
            }
            break;
        default:
            ADD_FAILURE() << "unexpected kind " << m.elemType;
        }
    }
    // Equality works both ways: a kind that was not seeded fails, and so does an entry that is not
    // listed here. How often a kind occurs does not matter.
    EXPECT_EQ(kinds, (QSet<QString>{"text", "link", "long text", "reply", "image", "voice", "merged", "rich text",
                                    "video", "file", "revoked"}));

    // The media behind them can be fetched, and a merged record opened.
    EXPECT_EQ(http.get(imageUrl).status, 200);
    const HttpResult file = http.get(fileUrl);
    EXPECT_EQ(file.status, 200);
    // The size stated in the message must match the bytes really served, not just be present.
    EXPECT_EQ(file.body.size(), fileSize);
    // The merged message gave only its title and abstract in the checks above; the records inside
    // it are requested separately by message id.
    const QJsonObject merged = socket.request("message.downloadMerger", {{"msgID", mergedID}});
    EXPECT_EQ(merged.value("code").toInt(-1), 0);
    EXPECT_FALSE(merged.value("data").toArray().isEmpty());

    // The group: its tips (invite, notice, administrator), then texts with mentions.
    QList<SdkMessage> group;
    // The empty page at the end of the walk adds nothing here, so the list holds just the real
    // messages.
    for (const QJsonArray& page : historyPages({{"groupID", groupID}}, 20))
        for (const QJsonValue v : page) group.append(SdkMessage::fromJson(v.toObject()));
    int tips = 0;
    bool mentionsMe = false, mentionsAll = false;
    for (const SdkMessage& m : group) {
        if (m.elemType == SDK_ELEM_TYPE_GROUP_TIPS) ++tips;
        mentionsMe = mentionsMe || m.groupAtUserList.contains(a);
        // A mention of everyone is a marker in the same list that otherwise holds user ids, so it
        // is looked up like a user.
        mentionsAll = mentionsAll || m.groupAtUserList.contains(QLatin1String(SDK_AT_ALL_MARKER));
    }
    EXPECT_EQ(tips, 3);
    EXPECT_TRUE(mentionsMe);
    EXPECT_TRUE(mentionsAll);
    // The reported number includes the three tips, since `group` holds tips and texts alike.
    EXPECT_EQ(seeded.data.value("groupMessages").toInt(), group.size());
}

// Posts each body directly to the control endpoint, so that counts can be missing, negative or
// fractional. The list is compared once after all the cases, so a failure there does not tell
// which of them left conversations behind.
TEST_F(SeedTest, RefusedRequestsSeedNothing) {
    const int before = static_cast<int>(conversations().size());
    // Two sorts of refusal: counts that are missing, out of range or not whole give 400, while
    // valid counts with unusable users give the SDK's parameter error. In the rows for too large,
    // negative and fractional counts the other count is 0, so only one field can be the cause.
    const struct {
        const char* why;
        QJsonObject body;
        int code;
    } cases[] = {
        {"too many conversations", {{"userID", a}, {"peerUserID", b}, {"conversations", 100001}, {"messages", 0}}, 400},
        {"too many messages", {{"userID", a}, {"peerUserID", b}, {"conversations", 0}, {"messages", 200001}}, 400},
        {"negative", {{"userID", a}, {"peerUserID", b}, {"conversations", -1}, {"messages", 0}}, 400},
        {"fraction", {{"userID", a}, {"peerUserID", b}, {"conversations", 0}, {"messages", 2.5}}, 400},
        {"missing count", {{"userID", a}, {"peerUserID", b}, {"conversations", 1}}, 400},
        {"unknown owner", {{"userID", "nobody"}, {"peerUserID", b}, {"conversations", 1}, {"messages", 1}},
         SDK_ERR_INVALID_PARAMETERS},
        {"peer is the owner", {{"userID", a}, {"peerUserID", a}, {"conversations", 1}, {"messages", 1}},
         SDK_ERR_INVALID_PARAMETERS},
    };
    for (const auto& c : cases) {
        const Answer answer = control("/seed", c.body);
        EXPECT_FALSE(answer.ok()) << c.why;
        EXPECT_EQ(answer.code(), c.code) << c.why;
    }
    EXPECT_EQ(conversations().size(), before);
}

// A start with --seed-demo-chats tells each stage with its counts before it
// listens, so that a console never sits silent through the seconds it takes.
TEST(SeedOnStartTest, SaysWhatItIsDoingStageByStage) {
    DevServerProcess server;
    // The option takes conversations first, then messages. With 4500 messages the progress lines
    // at 2000 and 4000 both appear before the total is reached.
    ASSERT_TRUE(server.start({QStringLiteral("--seed-demo-chats"), QStringLiteral("12,4500")}));
    const QStringList lines = QString::fromUtf8(server.output()).split(QLatin1Char('\n'));
    const QStringList stages = {
        QStringLiteral("velora-devserver seeding peers: 12 chat users"),
        QStringLiteral("velora-devserver seeding conversations: 12 one-to-one conversations"),
        QStringLiteral("velora-devserver seeding chat: 4500 messages"),
        QStringLiteral("velora-devserver seeding chat: 2000 of 4500 messages"),
        QStringLiteral("velora-devserver seeding chat: 4000 of 4500 messages"),
        QStringLiteral("velora-devserver seeding saving: 12 conversations, 4500 messages"),
        QStringLiteral("velora-devserver seeding group: a group with its members and messages"),
    };
    qsizetype at = -1;
    for (const QString& stage : stages) {
        // Looks for the whole line, so any change of wording or counts fails, while other output
        // between the stages is allowed.
        const qsizetype found = lines.indexOf(stage);
        EXPECT_GT(found, at) << stage.toStdString() << "\n" << server.output().toStdString();
        // Keeps the old position when a stage is missing, so the stages after it are still checked
        // against the last one found.
        at = std::max(at, found);
    }
    // Only the beginning is compared; whatever follows it on the line is left open.
    const auto done = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QLatin1String("velora-devserver demo chats seeded: 12 conversations and a 4500-message chat"));
    });
    ASSERT_NE(done, lines.end()) << server.output().toStdString();
    EXPECT_GT(done - lines.begin(), at);

    // A second start on the same data seeds nothing and says so at once.
    const QString data = server.dataDir();
    // The first process is stopped before the second one opens the same data folder.
    server.stop();
    DevServerProcess again(data);
    ASSERT_TRUE(again.start({QStringLiteral("--seed-demo-chats"), QStringLiteral("12,4500")}));
    // "velora-devserver seeding" is the beginning shared by all the stage lines above, so this
    // rules out every one of them at once.
    EXPECT_FALSE(again.output().contains("velora-devserver seeding"));
    EXPECT_TRUE(again.output().contains("velora-devserver demo chats were seeded before"));
}

}  // namespace
}  // namespace velora::test
