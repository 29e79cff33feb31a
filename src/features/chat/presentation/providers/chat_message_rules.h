#pragma once

#include "domain/chat/chat_message.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The order of every chat list, oldest first: by time in seconds, then by the
// sequence number read from the message's sequence text (absent or not a
// number counts as 0), then by its integer sequence.
bool compareMessages(const ChatMessage& a, const ChatMessage& b);
// The sequence number read from the sequence text; 0 when there is none.
qint64 messageSequence(const ChatMessage& message);
void sortMessages(QList<ChatMessage>& messages);
// Puts `message` into the ordered list behind its equals (binary search).
void insertSorted(QList<ChatMessage>& messages, const ChatMessage& message);
// Both lists ordered; the result keeps the order.
QList<ChatMessage> mergeSorted(const QList<ChatMessage>& messages, QList<ChatMessage> more);

// History anchors: a temporary id is unknown to the service, so paging
// starts at the oldest (or newest) message that has a service id; nothing
// when there is none.
std::optional<QString> oldestServiceMessageId(const QList<ChatMessage>& messages);
std::optional<QString> newestServiceMessageId(const QList<ChatMessage>& messages);

// The kind of a custom message's payload: the "type" of the object under
// "custom_elem_data" (an SDK message; nothing when that object names none),
// or the map's own "type" when there is no such text or it is not JSON.
std::optional<QString> parseCustomSubType(const std::optional<QJsonObject>& customData);

// Whether a message the service returned is the sent copy of an optimistic
// message still held under its temporary id: both own, same conversation,
// same kind, and by kind the same file, the same rich-text pieces, or close
// times with the same text or voice length.
bool isSdkMessageMatchingTemp(const ChatMessage& temp, const ChatMessage& sdk);
// The service's time `sdkSecs` counts as the same moment as `tempSecs` when
// it is unknown (0 or less) or at most a minute away.
bool isTimestampMatch(qint64 tempSecs, qint64 sdkSecs);
// Same length, the same kind at every position, equal texts for text pieces.
bool richTextPiecesMatch(const std::optional<QList<RichTextPiece>>& a, const std::optional<QList<RichTextPiece>>& b);

}  // namespace velora
