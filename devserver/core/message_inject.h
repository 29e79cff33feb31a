#pragma once

#include "devserver/core/voice_store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// A message of any element kind from any user, as a scripted client of that
// user would send it (the control API uses it to show voice, video, file,
// location and face messages, which this client never sends). Friendship is
// not checked; a group message needs the group's consent (membership, mute).
struct InjectedMessage {
    QString msgID;     // empty: a new id
    QString sender;
    QString receiver;  // a one-to-one message, or
    QString groupID;   // a group message
    int elemType = 0;  // SDK_ELEM_TYPE_*, merged records excepted
    QJsonObject element;  // the element's fields, e.g. {"duration": 3} for a sound
    QStringList atUsers;
    QString cloudCustomData;
    bool needReadReceipt = false;
    // Optional media bytes (audio/*, video/*, image/* or
    // application/octet-stream), kept in the chat's media store; their URL
    // goes into the element ("url" of a sound or file, "videoUrl" of a video,
    // the first image of an image).
    QByteArray media;
    QString mediaType;
    // What voice-to-text answers for a sound (none: an error).
    std::optional<VoiceTranscript> transcript;
};

struct InjectResult {
    int code = 0;
    QString desc;
    QJsonObject message;  // the stored message as its sender sees it
};

// Puts the URL of stored media where the element's kind keeps it: "url"
// and "dataSize" of a sound, "videoUrl" and "videoSize" of a video, "url"
// and "fileSize" of a file, the first image of an image.
void placeMediaUrl(int elemType, QJsonObject& element, const QString& url, qint64 size);

// Stores the message, updates the conversations and delivers it to every
// participant's session, the sender's included (it comes from another client).
InjectResult injectMessage(ChatCore& core, const InjectedMessage& message);

}  // namespace velora::devserver
