/*
 * Converts a voice message's device-local record to and from JSON text and derives changed copies
 * of it.
 */
#include "domain/chat/local_message_data.h"

#include "domain/chat/payload_json.h"

namespace velora {

LocalMessageData LocalMessageData::fromJsonString(const QString& text) {
    if (text.isEmpty()) return {};
    const std::optional<QJsonObject> json = decodeJsonObject(text);
    if (!json) return {};
    LocalMessageData data;
    // Only the boolean true counts as played; 1 or "true" reads as false without an error, while a
    // voiceText of the wrong kind drops the whole record below.
    data.isAudioPlayed = json->value(QLatin1String("isAudioPlayed")) == QJsonValue(true);
    PayloadFields f(*json);
    data.voiceText = f.text(QStringLiteral("voiceText"));
    if (!f.ok()) return {};
    return data;
}

OrderedJsonObject LocalMessageData::toJson() const {
    OrderedJsonObject json;
    json.insert(u"isAudioPlayed", isAudioPlayed);
    if (voiceText) json.insert(u"voiceText", *voiceText);
    return json;
}

LocalMessageData LocalMessageData::copyWith(const Changes& changes) const {
    LocalMessageData copy = *this;
    if (changes.isAudioPlayed) copy.isAudioPlayed = *changes.isAudioPlayed;
    if (changes.voiceText) copy.voiceText = changes.voiceText;
    // Applied last, so clearing wins over a new text given in the same call.
    if (changes.clearVoiceText) copy.voiceText.reset();
    return copy;
}

bool LocalMessageData::isVoiceTextLoading() const {
    // An absent transcript compares unequal to the marker, so it does not count as loading.
    return voiceText == QStringView(voiceTextLoadingMarker);
}

}  // namespace velora
