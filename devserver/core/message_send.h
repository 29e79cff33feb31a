#pragma once

#include "devserver/core/conversation_store.h"
#include "devserver/core/message_store.h"
#include "devserver/core/op_table.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace velora::devserver {

class ChatCore;

// A message.send request read into the message it stores: elements rebuilt
// from their known fields (a prepared forward or merged record takes its
// prepared content), push info, @ list, cloud data, receipt flag, the
// sender's profile and the time now. Receiver, group and thread are set as
// the request names them, not yet checked. A refusal when the request is
// malformed or too large.
std::variant<StoredMessage, OpResult> readSentMessage(ChatCore& core, const QString& sender, const QJsonObject& args);

// Stores m with the next sequence of its thread, takes it into the
// conversation of each participant (the group's, or the other side's) and
// runs the messageStored hooks, inside the caller's transaction. The change
// of each participant's conversation; nothing when storing failed.
std::optional<QHash<QString, ConversationChange>> storeMessage(ChatCore& core, StoredMessage& m,
                                                               const QStringList& participants);

}  // namespace velora::devserver
