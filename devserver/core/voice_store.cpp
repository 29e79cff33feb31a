/*
 * Stores one scripted voice-to-text outcome per message id. set writes what find later hands to
 * the voice-to-text operation, and createTables must come before both.
 */
#include "devserver/core/voice_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

namespace velora::devserver {

bool VoiceStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS voice_transcripts ("
                                                     "msg_id TEXT PRIMARY KEY, code INTEGER NOT NULL, "
                                                     "text TEXT NOT NULL DEFAULT '')"));
}

// The last call wins: a second outcome for the same message replaces the code and the text
// together.
bool VoiceStore::set(const QString& msgID, const VoiceTranscript& t) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR REPLACE INTO voice_transcripts(msg_id, code, text) VALUES(?, ?, ?)"),
                     {msgID, t.code, t.text});
}

std::optional<VoiceTranscript> VoiceStore::find(const QString& msgID) const {
    auto q = Sql::run(core_.database(), QStringLiteral("SELECT code, text FROM voice_transcripts WHERE msg_id = ?"),
                      {msgID});
    // A failed query and a message without a row both give nullopt, so the caller cannot tell them
    // apart; a scripted failure is instead a value with a nonzero code.
    if (!q || !q->next()) return std::nullopt;
    return VoiceTranscript{q->value(0).toInt(), q->value(1).toString()};
}

}  // namespace velora::devserver
