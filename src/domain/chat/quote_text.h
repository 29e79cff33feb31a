#pragma once

#include "domain/chat/chat_message.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora {

// The longest quoted text a reply carries, in UTF-16 units.
inline constexpr qsizetype quoteTextMaxUnits = 50;

// The text a reply shows of the message it quotes: a text message's text,
// else a bracketed kind ("[图片]", "[文件] " + file name …). With `maxUnits`
// a longer text is cut (never inside a surrogate pair) and followed by "...".
QString quoteTextOf(const ChatMessage& message, std::optional<qsizetype> maxUnits = quoteTextMaxUnits);

// The bracketed kind of a custom message: its payload is the JSON object
// under "custom_elem_data" when that is one, else the map itself.
// "[视频]", "[文件] " + file name, "[通话]", otherwise "[消息]".
QString customMessageText(const std::optional<QJsonObject>& customData);

}  // namespace velora
