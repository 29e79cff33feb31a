/*
 * Pure functions over chat messages, holding no state: they order a list, find the ids paging can
 * start from, and decide whether a message from the service is the sent copy of an optimistic one.
 * Sorting, inserting and merging share one comparison, so a list built by one can be passed to the
 * others. Matching first compares owner, conversation and message type, then applies a test chosen
 * by that type, reading the payload's kind for custom messages.
 */
#include "features/chat/presentation/providers/chat_message_rules.h"

#include "domain/chat/im_codes.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/temp_message_id.h"

#include <QJsonValue>

#include <algorithm>
#include <iterator>

namespace velora {

namespace {
// A payload value as text; nothing when absent or null.
std::optional<QString> textOf(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The default format keeps six significant digits: 2 gives "2", but 1234567 gives
    // "1.23457e+06".
    if (value.isDouble()) return QString::number(value.toDouble());
    return std::nullopt;
}
}  // namespace

qint64 messageSequence(const ChatMessage& message) {
    if (!message.seq()) return 0;
    bool ok = false;
    // The whole trimmed text must be a number: " 42 " gives 42, while "42a" fails and counts as 0.
    const qint64 value = message.seq()->trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

bool compareMessages(const ChatMessage& a, const ChatMessage& b) {
    if (a.timestamp() != b.timestamp()) return a.timestamp() < b.timestamp();
    const qint64 sa = messageSequence(a);
    const qint64 sb = messageSequence(b);
    // Compared as numbers, so "9" comes before "10", which a text comparison would reverse.
    if (sa != sb) return sa < sb;
    return a.seqNumber() < b.seqNumber();
}

// std::sort is not stable, so messages equal in all three keys may change places.
void sortMessages(QList<ChatMessage>& messages) { std::sort(messages.begin(), messages.end(), compareMessages); }

void insertSorted(QList<ChatMessage>& messages, const ChatMessage& message) {
    const auto at = std::upper_bound(messages.begin(), messages.end(), message, compareMessages);
    messages.insert(at, message);
}

QList<ChatMessage> mergeSorted(const QList<ChatMessage>& messages, QList<ChatMessage> more) {
    if (more.isEmpty()) return messages;
    QList<ChatMessage> merged;
    merged.reserve(messages.size() + more.size());
    // Both inputs must already be sorted. On a tie the message from `more` goes first, and
    // duplicates are kept.
    std::merge(more.cbegin(), more.cend(), messages.cbegin(), messages.cend(), std::back_inserter(merged),
               compareMessages);
    return merged;
}

std::optional<QString> oldestServiceMessageId(const QList<ChatMessage>& messages) {
    for (const ChatMessage& m : messages)
        if (!isTempMessageId(m.msgId())) return m.msgId();
    return std::nullopt;
}

std::optional<QString> newestServiceMessageId(const QList<ChatMessage>& messages) {
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (!isTempMessageId(it->msgId())) return it->msgId();
    return std::nullopt;
}

std::optional<QString> parseCustomSubType(const std::optional<QJsonObject>& customData) {
    if (!customData) return std::nullopt;
    const QJsonValue elem = customData->value(QStringView(customElemDataKey));
    if (!elem.isUndefined()) {
        if (const std::optional<QJsonValue> decoded = decodeJson(elem.toString())) {
            // Valid JSON that is no object, such as [1], ends the search here; the map's own
            // "type" is not tried.
            if (!decoded->isObject()) return std::nullopt;
            return textOf(decoded->toObject().value(QLatin1String("type")));
        }
    }
    return textOf(customData->value(QLatin1String("type")));
}

bool isTimestampMatch(qint64 tempSecs, qint64 sdkSecs) {
    // With tempSecs 100, an sdkSecs of 160 or 40 matches and 161 does not; 0 matches whatever
    // tempSecs is.
    return sdkSecs <= 0 || qAbs(tempSecs - sdkSecs) <= 60;
}

bool richTextPiecesMatch(const std::optional<QList<RichTextPiece>>& a, const std::optional<QList<RichTextPiece>>& b) {
    // A missing list matches nothing, not even another missing one, while two empty lists match.
    if (!a || !b || a->size() != b->size()) return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        const RichTextPiece& x = a->at(i);
        const RichTextPiece& y = b->at(i);
        if (x.type != y.type) return false;
        // Other pieces compare by type alone, as an image may hold a local path on one side and a
        // URL on the other.
        if (x.type == QLatin1String("text") && x.text != y.text) return false;
    }
    return true;
}

bool isSdkMessageMatchingTemp(const ChatMessage& temp, const ChatMessage& sdk) {
    if (!temp.isSelf() || !sdk.isSelf() || temp.conversationID() != sdk.conversationID()) return false;
    if (temp.type() != sdk.type()) return false;
    const auto sameFile = [&] { return temp.fileName() == sdk.fileName() && temp.fileSize() == sdk.fileSize(); };
    switch (temp.type()) {
    case MessageType::custom: {
        const std::optional<QString> kind =
            temp.customData() ? textOf(temp.customData()->value(QLatin1String("type"))) : std::nullopt;
        // A service payload without a kind compares unequal to any kind, so it is rejected here
        // too.
        if (!kind || *kind != parseCustomSubType(sdk.customData())) return false;
        if (*kind == QLatin1String("file") || *kind == QLatin1String("video")) return sameFile();
        if (*kind == QLatin1String("richText")) return richTextPiecesMatch(temp.richTextPieces(), sdk.richTextPieces());
        return false;
    }
    case MessageType::file:
        return sameFile();
    case MessageType::video:
    case MessageType::image:
        return isTimestampMatch(temp.timestamp(), sdk.timestamp());
    case MessageType::text:
        return isTimestampMatch(temp.timestamp(), sdk.timestamp()) && temp.text() == sdk.text();
    case MessageType::sound:
        return isTimestampMatch(temp.timestamp(), sdk.timestamp()) && temp.audioDuration() == sdk.audioDuration();
    default:
        return false;
    }
}

}  // namespace velora
