#pragma once

#include "shared/utils/ordered_json.h"

#include <QString>

#include <optional>

namespace velora {

// The per-message local text of the SDK, which never leaves the device:
// {"isAudioPlayed": boolean, "voiceText": text} for voice messages.
struct LocalMessageData {
    bool isAudioPlayed = false;
    std::optional<QString> voiceText;

    struct Changes {
        std::optional<bool> isAudioPlayed = {};
        std::optional<QString> voiceText = {};
        bool clearVoiceText = false;
    };

    // The default record for an empty text, a text that is not a JSON object
    // or a record of the wrong kinds.
    static LocalMessageData fromJsonString(const QString& text);
    // "isAudioPlayed" always, "voiceText" only when present.
    OrderedJsonObject toJson() const;
    QString toJsonString() const { return toJson().toJsonString(); }
    LocalMessageData copyWith(const Changes& changes) const;
    bool isVoiceTextLoading() const;
};

// The transcript marker while a transcription runs.
inline constexpr char16_t voiceTextLoadingMarker[] = u"__voice_text_loading__";

}  // namespace velora
