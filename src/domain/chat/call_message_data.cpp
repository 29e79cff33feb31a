/*
 * Unpacks call records from custom messages, words the sentence shown for them, builds the record
 * of a refused call and recognises call heartbeats. A record is JSON text within JSON: the custom
 * element's text holds an outer object, its "data" text holds an inner object, and the "data"
 * object of that one holds the command. fromCustomData walks these levels, getStatusText works on
 * the result alone, and callBlockedNotice writes the outer and inner levels in the same nesting.
 */
#include "domain/chat/call_message_data.h"

#include "domain/chat/conversation_id.h"
#include "domain/chat/payload_json.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/logging/log_util.h"

#include <QJsonDocument>

namespace velora {

namespace {
void logUnreadable(const QString& reason) {
    Log::f(QStringLiteral("读取通话记录失败: ") + reason);
}

QString twoDigits(qint64 value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

bool isSwitch(const QString& cmd) {
    return cmd == QLatin1String("switchToAudio") || cmd == QLatin1String("switchToVideo");
}

QString switchText(const QString& cmd) {
    return cmd == QLatin1String("switchToAudio") ? QStringLiteral("切换为语音通话") : QStringLiteral("切换为视频通话");
}
}  // namespace

std::optional<CallMessageData> CallMessageData::fromCustomData(const std::optional<QJsonObject>& customData) {
    if (!customData) return std::nullopt;
    const QJsonValue dataText = customData->value(QStringView(customElemDataKey));
    // An absent or null element only means that this is no call record, so it is not logged; a
    // value of another type below counts as damage.
    if (dataText.isUndefined() || dataText.isNull()) return std::nullopt;
    if (!dataText.isString()) {
        logUnreadable(QStringLiteral("custom_elem_data: not a text"));
        return std::nullopt;
    }
    QString error;
    const std::optional<QJsonObject> outer = decodeJsonObject(dataText.toString(), &error);
    if (!outer) {
        logUnreadable(error);
        return std::nullopt;
    }
    PayloadFields outerFields(*outer);
    const std::optional<QString> innerText = outerFields.asText(QStringLiteral("data"));
    // Checked before the empty test, so that an unreadable "data" is logged instead of passing for
    // a record without a call.
    if (!outerFields.ok()) {
        logUnreadable(outerFields.error());
        return std::nullopt;
    }
    if (!innerText || innerText->isEmpty()) return std::nullopt;
    const std::optional<QJsonObject> inner = decodeJsonObject(*innerText, &error);
    if (!inner) {
        logUnreadable(QStringLiteral("data: ") + error);
        return std::nullopt;
    }

    PayloadFields innerFields(*inner);
    CallMessageData call;
    const std::optional<QJsonObject> command = innerFields.object(QStringLiteral("data"));
    call.callType = innerFields.integer32(QStringLiteral("call_type")).value_or(1);
    call.callEnd = innerFields.integer(QStringLiteral("call_end"));
    call.lineBusy = innerFields.asText(QStringLiteral("line_busy"));
    if (command) {
        PayloadFields commandFields(*command);
        call.cmd = commandFields.asText(QStringLiteral("cmd")).value_or(QString());
        // The command has a reader of its own, so its error is handed to innerFields and judged
        // with the others at the end.
        if (!commandFields.ok()) innerFields.fail(QStringLiteral("data"), commandFields.error());
    }
    call.inviter = outerFields.asText(QStringLiteral("inviter")).value_or(QString());
    call.actionType = outerFields.integer32(QStringLiteral("actionType")).value_or(1);
    call.groupID = outerFields.asText(QStringLiteral("groupID")).value_or(QString());
    // One bad field rejects the whole record. When both levels failed, the inner error is the one
    // logged.
    if (!innerFields.ok() || !outerFields.ok()) {
        logUnreadable(innerFields.ok() ? outerFields.error() : innerFields.error());
        return std::nullopt;
    }
    return call;
}

// 3725 seconds give 1 hour and a rest of 125, which is "02:05", so the result is "01:02:05"; 59
// seconds give "00:59".
QString CallMessageData::formatDuration(std::optional<qint64> seconds) {
    if (!seconds || *seconds <= 0) return QStringLiteral("00:00");
    const qint64 hours = *seconds / 3600;
    const qint64 rest = *seconds % 3600;
    const QString minutesSeconds = twoDigits(rest / 60) + QLatin1Char(':') + twoDigits(rest % 60);
    if (hours == 0) return minutesSeconds;
    return twoDigits(hours) + QLatin1Char(':') + minutesSeconds;
}

QString CallMessageData::getStatusText(const QString& operatorName, const QString& userID) const {
    const QString callName = callType == 2 ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
    // In one-to-one calls the wording turns on who invited, not on who acted: the inviter reads
    // about the other side, the invited user about themselves.
    const bool mine = inviter == userID;
    const bool group = isGroupCall();
    const QString cancelled = group ? operatorName + QStringLiteral(" 取消通话")
                                    : (mine ? QStringLiteral("已取消") : QStringLiteral("对方已取消"));

    switch (actionType) {
    case 1:
        if (cmd == QLatin1String("audioCall") || cmd == QLatin1String("videoCall")) {
            return group ? operatorName + QStringLiteral(" 发起") + callName : callName;
        }
        // A hangup travels as an invite action too, so the command has to be looked at before the
        // action number says anything.
        if (cmd == QLatin1String("hangup")) {
            if (callEnd && *callEnd > 0) {
                // The sum binds tighter than the conditional, so the length belongs to the
                // one-to-one text only: 65 seconds read "通话时长 01:05", while a group gets the fixed
                // ending.
                return group ? QStringLiteral("通话结束") : QStringLiteral("通话时长 ") + formatDuration(callEnd);
            }
            // A hangup without a positive length means that no talking time was recorded, and it
            // reads like a cancelled call.
            return cancelled;
        }
        if (isSwitch(cmd)) return switchText(cmd);
        return callName;
    case 2:
        return cancelled;
    case 3:
        // Accepting a switch between voice and video uses the same action as answering, so it must
        // be caught before the answered text.
        if (isSwitch(cmd)) return switchText(cmd);
        return group ? operatorName + QStringLiteral(" 接听") : QStringLiteral("已接听");
    case 4:
        if (group) return operatorName + QStringLiteral(" 拒绝通话");
        if (lineBusy == QLatin1String("line_busy")) return mine ? QStringLiteral("对方线路忙") : QStringLiteral("线路忙");
        return mine ? QStringLiteral("对方已拒绝") : QStringLiteral("已拒绝");
    case 5:
        if (isSwitch(cmd)) return switchText(cmd);
        if (group) return operatorName + QStringLiteral(" 未接听");
        return mine ? QStringLiteral("对方未接听") : QStringLiteral("未接听");
    default:
        return callName;
    }
}

OrderedJsonObject CallMessageData::callBlockedNotice(bool isVideo) {
    OrderedJsonObject command;
    command.insert(u"cmd", isVideo ? "videoCall" : "audioCall");
    OrderedJsonObject inner;
    inner.insert(u"call_type", isVideo ? 2 : 1);
    inner.insert(u"businessID", "pomok_1v1_call");
    inner.insert(u"data", command);
    OrderedJsonObject notice;
    // Stored as text and not as a nested object, because fromCustomData decodes this field a
    // second time.
    notice.insert(u"data", inner.toJsonString());
    notice.insert(u"inviter", "");
    notice.insert(u"actionType", 1);
    notice.insert(u"groupID", "");
    return notice;
}

bool CallMessageFilter::isSelfConversationCallMessage(const QString& conversationID, const QString& ownUserId,
                                                      const QJsonObject& customElem) {
    if (!isSelfConversation(conversationID, ownUserId)) return false;
    const QJsonValue data = customElem.value(QStringView(customElemDataKey));
    // Tested before parsing, since fromCustomData would log an element whose data is not a text.
    if (!data.isString() || data.toString().isEmpty()) return false;
    const std::optional<CallMessageData> call = CallMessageData::fromCustomData(customElem);
    if (!call || call->isGroupCall()) return false;
    static const QStringList callCommands{QStringLiteral("audioCall"), QStringLiteral("videoCall"),
                                          QStringLiteral("hangup"), QStringLiteral("switchToAudio"),
                                          QStringLiteral("switchToVideo")};
    // A record with no command, or with another one, stays visible.
    return callCommands.contains(call->cmd);
}

bool CallHeartbeatData::isHeartbeatMessage(const SdkMessage& message) {
    const std::optional<QJsonObject> data = parseCustomData(message);
    return data && isHeartbeatCustomData(*data);
}

bool CallHeartbeatData::isHeartbeatCustomData(const QJsonObject& data) {
    // toString() gives a null string for a "type" that is not a text, so such a payload does not
    // match.
    return !data.isEmpty() && data.value(QLatin1String("type")).toString() == kType;
}

std::optional<QJsonObject> CallHeartbeatData::parseCustomData(const SdkMessage& message) {
    // The element record itself (data, description, extension) has no "type"
    // of its own to fall back on, so only its data can name a heartbeat.
    if (!message.customElem || message.customElem->data.isEmpty()) return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(message.customElem->data.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        Log::w(QStringLiteral("Parse call heartbeat failed: ") + err.errorString());
        return std::nullopt;
    }
    // Valid JSON of another shape, such as an array, is turned down without a log line.
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace velora
