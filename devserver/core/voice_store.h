#pragma once

#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// The scripted outcome of voice-to-text for injected voice messages: a
// transcript (code 0) or the error code to answer.
struct VoiceTranscript {
    int code = 0;
    QString text;
};

class VoiceStore {
public:
    explicit VoiceStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    bool set(const QString& msgID, const VoiceTranscript& transcript);
    std::optional<VoiceTranscript> find(const QString& msgID) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
