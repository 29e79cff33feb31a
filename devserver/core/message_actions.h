#pragma once

#include "devserver/core/message_store.h"
#include "devserver/core/op_table.h"

#include <QJsonObject>
#include <QStringList>

namespace velora::devserver {

class ChatCore;

// The operations of the message actions area, one group per source file;
// registerMessageActionsArea (message_actions_area.cpp) adds them all.
void addReceiptOps(ChatCore& core);   // receipt_ops.cpp
void addRevokeOps(ChatCore& core);    // revoke_ops.cpp
void addEditOps(ChatCore& core);      // message_edit_ops.cpp: modify, delete, find, clear history
void addForwardOps(ChatCore& core);   // forward_ops.cpp: forward, merge, merged download
void addSearchOps(ChatCore& core);    // search_ops.cpp
void addDraftOps(ChatCore& core);     // draft_ops.cpp
void addVoiceOps(ChatCore& core);     // voice_ops.cpp: voice-to-text, online media URL

namespace actions {
OpResult serviceError();
OpResult messageNotFound();
// Sends onConversationChanged to each owner whose conversation shows m as its
// last message.
void notifyLastMessageChanged(ChatCore& core, const StoredMessage& m, const QStringList& owners);
// `users` without `user`.
QStringList othersThan(QStringList users, const QString& user);
}  // namespace actions

// The events that tell a viewer of a change to a message, `changeSeq` its
// place among the viewer's changes (MessageChangeStore): the revoke
// (revoker: {"userID", "nickName"}) and the message as changed.
QJsonObject revokedEvent(const QString& msgID, const QJsonObject& revoker, qint64 changeSeq);
QJsonObject modifiedEvent(ChatCore& core, const StoredMessage& m, const QString& viewer, qint64 changeSeq);

}  // namespace velora::devserver
