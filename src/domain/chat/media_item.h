#pragma once

#include "shared/media/media_storage_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velora {

class ChatMessage;

// Whether `url` names a web address (http or https, in any case): the only
// kind of location that content written elsewhere may name for this device.
bool isWebUrl(const QString& url);

// One image or video as the media-preview window receives it: "msgId",
// "conversationID", "type" (3 image, 5 video, 2 custom), "timestamp" (seconds),
// "imageUrl", "videoUrl" and "videoCoverUrl" (null when absent), and for a
// piece of a rich text its position, "richTextPiece" (else null), and
// "fileSize", the size in bytes the message declares for its video (else
// null), which bounds a download of it. An item is the message "msgId"
// itself only when "richTextPiece" is null.
//
// The preview window opens what it is given, so only web addresses (http and
// https) cross to it from a message of another device or user; a local path
// travels only for the user's own message created on this device.
QJsonObject mediaItem(const ChatMessage& message);

// Whether the message shows a video: a video message (type 5), or a message
// whose payload names a video to play (the client sends and receives its
// videos as custom messages with a "video" payload). A rich text is not one;
// its videos are its pieces.
bool isVideoMessage(const ChatMessage& message);

// The media cache's key of the message's picture or video (a video for every
// message isVideoMessage takes as one): its own, or that of its place in a
// rich text, with the address it shows now; for a video only a web address
// (one sent from here names its local file until it is uploaded).
MediaKey mediaKeyOf(const ChatMessage& message);
// The media cache's key of the cover of the message's video (its own or a
// piece's), with the cover's address now.
MediaKey coverKeyOf(const ChatMessage& message);
// The media cache's key of a file message's file, with its address now.
MediaKey fileKeyOf(const ChatMessage& message);
// The media cache's keys of every file the message names now: its own
// picture, video, cover and file by their addresses, those of the pieces of a
// rich text, and for a voice message its id alone, which keys its sound. A
// video sent from here is kept under its id alone while its message names no
// web address, and only until then: no later form of the message needs that
// copy.
QList<MediaKey> mediaKeysOf(const ChatMessage& message);

}  // namespace velora
