/*
 * Checks how a call record stored in a chat message is read, worded and filtered. The record is
 * JSON text whose "data" member is itself JSON text, so callElem builds both layers while call()
 * fills a CallMessageData directly for the wording table. The tests go from parsing to rejection,
 * status texts and durations, then send the notice the app writes back through the same reader.
 * The last test uses the same records to decide which messages belong to a call made in the user's
 * conversation with themselves.
 */
#include "domain/chat/call_message_data.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velora;

namespace {
// A call record as the SDK's custom element map holds it.
QJsonObject callElem(const QString& inner, const QString& outerRest = QStringLiteral(R"("inviter":"u1","actionType":1,"groupID":"")")) {
    // outerRest is a bare list of members without braces, so an empty string gives "{}" and a
    // record with no outer fields at all. The inner text is then inserted as a string value, not
    // as an object, because the reader expects to parse "data" a second time.
    QJsonObject outer = QJsonDocument::fromJson(("{" + outerRest + "}").toUtf8()).object();
    outer.insert(QStringLiteral("data"), inner);
    return QJsonObject{{QStringLiteral("custom_elem_data"),
                        QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Compact))}};
}

CallMessageData call(int actionType, const char* cmd, bool group = false, std::optional<qint64> callEnd = {},
                     std::optional<QString> lineBusy = {}, int callType = 1) {
    // The inviter is fixed to "me". In the status table a viewer id of "me" therefore means the
    // caller is looking, and "other" means the person called.
    CallMessageData c;
    c.callType = callType;
    c.cmd = QString::fromUtf8(cmd);
    c.inviter = QStringLiteral("me");
    c.actionType = actionType;
    c.groupID = group ? QStringLiteral("g1") : QString();
    c.callEnd = callEnd;
    c.lineBusy = lineBusy;
    return c;
}
}  // namespace

TEST(CallMessageData, ReadsTheRecord) {
    // The inner call type and outer action type differ here (2 and 4), so reading one in place of
    // the other would fail. The unknown "businessID" must not stop the record from being read.
    const auto full = CallMessageData::fromCustomData(callElem(
        QStringLiteral(R"({"call_type":2,"businessID":"b","data":{"cmd":"hangup"},"call_end":61,"line_busy":"line_busy"})"),
        QStringLiteral(R"("inviter":"u1","actionType":4,"groupID":"g9")")));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->callType, 2);
    EXPECT_EQ(full->cmd, QStringLiteral("hangup"));
    EXPECT_EQ(full->callEnd, 61);
    EXPECT_EQ(full->lineBusy, QStringLiteral("line_busy"));
    EXPECT_EQ(full->inviter, QStringLiteral("u1"));
    EXPECT_EQ(full->actionType, 4);
    EXPECT_TRUE(full->isGroupCall());

    // An empty inner object is enough to count as a call record. Both type numbers then fall back
    // to 1, the texts to empty, and the call end stays absent, which is not the same as 0.
    const auto defaults = CallMessageData::fromCustomData(callElem(QStringLiteral("{}"), QString()));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->callType, 1);
    EXPECT_EQ(defaults->actionType, 1);
    EXPECT_EQ(defaults->cmd, QString());
    EXPECT_EQ(defaults->inviter, QString());
    EXPECT_FALSE(defaults->callEnd);
    EXPECT_FALSE(defaults->isGroupCall());
}

TEST(CallMessageData, NotACallRecord) {
    // A field may be missing, but one that is present with the wrong type rejects the whole
    // record: call_type as "2" or 2.5, "data" as a string, cmd as an object, actionType as "1".
    // The "data" text must also exist and parse to an object, so a JSON array such as [1] fails
    // too.
    const QJsonObject cases[] = {
        QJsonObject{},
        QJsonObject{{QStringLiteral("custom_elem_data"), QStringLiteral(R"({"inviter":"u"})")}},
        callElem(QString()),  // inner "data" text empty
        callElem(QStringLiteral("not json")),
        callElem(QStringLiteral("[1]")),
        callElem(QStringLiteral(R"({"call_type":"2"})")),
        callElem(QStringLiteral(R"({"call_type":2.5})")),
        callElem(QStringLiteral(R"({"data":"hangup"})")),
        callElem(QStringLiteral(R"({"data":{"cmd":{}}})")),
        callElem(QStringLiteral("{}"), QStringLiteral(R"("actionType":"1")")),
        callElem(QStringLiteral("{}"), QStringLiteral(R"("inviter":["u"])")),
        QJsonObject{{QStringLiteral("custom_elem_data"), QStringLiteral(R"({"data":{"call_type":1}})")}},
        QJsonObject{{QStringLiteral("custom_elem_data"), QStringLiteral("{")}},
        QJsonObject{{QStringLiteral("custom_elem_data"), 3}},
    };
    for (const QJsonObject& c : cases) {
        EXPECT_FALSE(CallMessageData::fromCustomData(c)) << QJsonDocument(c).toJson(QJsonDocument::Compact).constData();
    }
    EXPECT_FALSE(CallMessageData::fromCustomData(std::nullopt));
}

TEST(CallMessageData, StatusTexts) {
    struct Case {
        CallMessageData call;
        const char* userId;
        QString expected;
    };
    const QString op = QStringLiteral("小明");
    // Action type 1 is worded by cmd, and a cmd it does not know ("ring" or empty) falls back to
    // the call's name. A hangup in a private chat shows its length when callEnd is above 0: 3725
    // is 1 hour, 2 minutes and 5 seconds, so 01:02:05. With 0 or no end it reads as cancelled.
    // Action types 0 and 9 also give the call's name, even with cmd "hangup".
    const Case cases[] = {
        {call(1, "audioCall"), "me", QStringLiteral("语音通话")},
        {call(1, "videoCall", false, {}, {}, 2), "me", QStringLiteral("视频通话")},
        {call(1, "videoCall", true, {}, {}, 2), "me", QStringLiteral("小明 发起视频通话")},
        {call(1, "audioCall", true), "me", QStringLiteral("小明 发起语音通话")},
        {call(1, "hangup", false, 3725), "me", QStringLiteral("通话时长 01:02:05")},
        {call(1, "hangup", false, 59), "other", QStringLiteral("通话时长 00:59")},
        {call(1, "hangup", true, 59), "me", QStringLiteral("通话结束")},
        {call(1, "hangup", false, 0), "other", QStringLiteral("对方已取消")},
        {call(1, "hangup", false, {}), "me", QStringLiteral("已取消")},
        {call(1, "hangup", true, 0), "me", QStringLiteral("小明 取消通话")},
        {call(1, "switchToAudio"), "me", QStringLiteral("切换为语音通话")},
        {call(1, "switchToVideo", true), "me", QStringLiteral("切换为视频通话")},
        {call(1, "ring", false, {}, {}, 2), "me", QStringLiteral("视频通话")},
        {call(1, "", true), "me", QStringLiteral("语音通话")},
        {call(2, "hangup"), "me", QStringLiteral("已取消")},
        {call(2, "audioCall"), "other", QStringLiteral("对方已取消")},
        {call(2, "audioCall", true), "me", QStringLiteral("小明 取消通话")},
        {call(3, "switchToAudio", true), "me", QStringLiteral("切换为语音通话")},
        {call(3, "switchToVideo"), "me", QStringLiteral("切换为视频通话")},
        {call(3, "audioCall", true), "me", QStringLiteral("小明 接听")},
        {call(3, "audioCall"), "other", QStringLiteral("已接听")},
        {call(4, "audioCall", true, {}, QStringLiteral("line_busy")), "me", QStringLiteral("小明 拒绝通话")},
        {call(4, "audioCall", false, {}, QStringLiteral("line_busy")), "me", QStringLiteral("对方线路忙")},
        {call(4, "audioCall", false, {}, QStringLiteral("line_busy")), "other", QStringLiteral("线路忙")},
        {call(4, "audioCall", false, {}, QStringLiteral("busy")), "me", QStringLiteral("对方已拒绝")},
        {call(4, "audioCall"), "other", QStringLiteral("已拒绝")},
        {call(5, "switchToVideo", true), "me", QStringLiteral("切换为视频通话")},
        {call(5, "audioCall", true), "me", QStringLiteral("小明 未接听")},
        {call(5, "audioCall"), "me", QStringLiteral("对方未接听")},
        {call(5, "audioCall"), "other", QStringLiteral("未接听")},
        {call(9, "hangup", false, {}, {}, 2), "me", QStringLiteral("视频通话")},
        {call(0, "hangup", true), "me", QStringLiteral("语音通话")},
    };
    // The viewer id matters in private chats: on a cancel the called person sees the "对方" wording,
    // while on a refusal or an unanswered call the inviter sees it. Group texts use the operator's
    // name instead, and there "line_busy" reads as a plain refusal.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call.getStatusText(op, QString::fromUtf8(c.userId)), c.expected)
            << c.call.actionType << " " << c.call.cmd.toStdString() << " " << c.userId;
    }
}

TEST(CallMessageData, Durations) {
    EXPECT_EQ(CallMessageData::formatDuration(std::nullopt), QStringLiteral("00:00"));
    EXPECT_EQ(CallMessageData::formatDuration(-5), QStringLiteral("00:00"));
    // The hours part appears from 3600 seconds on, so 3599 is 59:59 and 3600 is 01:00:00. Two
    // digits are a minimum, not a limit: 360000 / 3600 gives 100 hours. Absent and negative
    // lengths both read as 00:00.
    EXPECT_EQ(CallMessageData::formatDuration(1), QStringLiteral("00:01"));
    EXPECT_EQ(CallMessageData::formatDuration(3599), QStringLiteral("59:59"));
    EXPECT_EQ(CallMessageData::formatDuration(3600), QStringLiteral("01:00:00"));
    EXPECT_EQ(CallMessageData::formatDuration(360000), QStringLiteral("100:00:00"));
}

TEST(CallMessageData, CallBlockedNoticeIsExactAndReadsBack) {
    // The comparison is byte for byte, so member order counts as well as content. A QJsonObject
    // sorts its keys and would put "actionType" before "data", which this text does not.
    EXPECT_EQ(CallMessageData::callBlockedNotice(true).toJson(),
              QByteArray(R"({"data":"{\"call_type\":2,\"businessID\":\"pomok_1v1_call\",\"data\":{\"cmd\":\"videoCall\"}}",)"
                         R"("inviter":"","actionType":1,"groupID":""})"));
    const QJsonObject elem{{QStringLiteral("custom_elem_data"), CallMessageData::callBlockedNotice(false).toJsonString()}};
    const auto voice = CallMessageData::fromCustomData(elem);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->callType, 1);
    EXPECT_EQ(voice->cmd, QStringLiteral("audioCall"));
    EXPECT_EQ(voice->getStatusText(QString(), QStringLiteral("me")), QStringLiteral("语音通话"));
    EXPECT_EQ(CallMessageData::callBlockedDescription(), QStringLiteral("call"));
}

TEST(CallMessageFilter, SelfConversationCallRecords) {
    // The command and group id are spliced into raw JSON, so they must need no escaping.
    const auto record = [](const char* cmd, const char* groupId = "") {
        return callElem(QStringLiteral(R"({"data":{"cmd":"%1"}})").arg(QLatin1String(cmd)),
                        QStringLiteral(R"("inviter":"me","actionType":1,"groupID":"%1")").arg(QLatin1String(groupId)));
    };
    const QString self = QStringLiteral("c2c_me");
    // The user id is trimmed before it is compared, so " me " still matches the conversation
    // "c2c_me".
    for (const char* cmd : {"audioCall", "videoCall", "hangup", "switchToAudio", "switchToVideo"}) {
        EXPECT_TRUE(CallMessageFilter::isSelfConversationCallMessage(self, QStringLiteral(" me "), record(cmd))) << cmd;
    }
    EXPECT_FALSE(CallMessageFilter::isSelfConversationCallMessage(self, QStringLiteral("me"), record("ring")));
    EXPECT_FALSE(CallMessageFilter::isSelfConversationCallMessage(self, QStringLiteral("me"), record("hangup", "g1")));
    EXPECT_FALSE(CallMessageFilter::isSelfConversationCallMessage(QStringLiteral("c2c_other"), QStringLiteral("me"),
                                                                  record("hangup")));
    // A blank user id trims to nothing, and "c2c_" plus nothing equals this conversation id. The
    // answer must still be false, so an empty id has to be refused before the two are compared.
    EXPECT_FALSE(CallMessageFilter::isSelfConversationCallMessage(QStringLiteral("c2c_"), QStringLiteral("  "),
                                                                  record("hangup")));
    EXPECT_FALSE(CallMessageFilter::isSelfConversationCallMessage(
        self, QStringLiteral("me"), QJsonObject{{QStringLiteral("custom_elem_data"), QString()}}));
    // The payload map itself (no SDK element map) is not read.
    EXPECT_FALSE(CallMessageFilter::isSelfConversationCallMessage(
        self, QStringLiteral("me"), CallMessageData::callBlockedNotice(true).toJsonObject()));
}
