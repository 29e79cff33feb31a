/*
 * Builds the JSON bodies of a video message for the stages of a send: the local copy, the
 * placeholder and the final form. Keys are inserted in the order in which they are to be written,
 * so moving an insert changes the output. The uploading flag tells the stages apart: true until
 * the upload is done, then false.
 */
#include "domain/chat/video_message_payload.h"

#include "domain/chat/upload_payload_keys.h"

#include <QFileInfo>
#include <QJsonValue>

namespace velora {

namespace {

// A length that could not be read stays in its place as null.
void insertFileSize(OrderedJsonObject& json, std::optional<qint64> fileSize) {
    if (fileSize)
        json.insert(u"fileSize", *fileSize);
    else
        json.insertValue(u"fileSize", QJsonValue::Null);
}

}  // namespace

OrderedJsonObject VideoMessagePayload::localCopy(const QString& localPath) {
    OrderedJsonObject json;
    json.insert(u"type", "video");
    // "/a/b/clip.mp4" gives "clip.mp4"; a path that ends in a slash gives an empty name.
    json.insert(u"fileName", QFileInfo(localPath).fileName());
    json.insert(u"videoUrl", localPath);
    json.insert(uploadingKey, true);
    return json;
}

OrderedJsonObject VideoMessagePayload::placeholder(const QString& fileName, std::optional<qint64> fileSize) {
    OrderedJsonObject json;
    json.insert(u"type", "video");
    json.insert(u"fileName", fileName);
    insertFileSize(json, fileSize);
    json.insert(u"videoUrl", "");
    json.insert(u"videoCoverUrl", "");
    json.insert(u"videoDuration", 0);
    json.insert(uploadingKey, true);
    return json;
}

OrderedJsonObject VideoMessagePayload::uploaded(const QString& fileName, std::optional<qint64> fileSize, const QString& videoUrl,
                                                const QString& videoCoverUrl) {
    // The same keys in the same order as in placeholder(); the duration stays 0 in both.
    OrderedJsonObject json;
    json.insert(u"type", "video");
    json.insert(u"fileName", fileName);
    insertFileSize(json, fileSize);
    json.insert(u"videoUrl", videoUrl);
    json.insert(u"videoCoverUrl", videoCoverUrl);
    json.insert(u"videoDuration", 0);
    json.insert(uploadingKey, false);
    return json;
}

}  // namespace velora
