/*
 * Writes file payloads and reads back the local path kept on this device and the file name shown
 * in previews. The three writers share one form and differ in what fileUrl holds and in the
 * uploading flag: the local copy has no flag, the placeholder sets it to true with an empty url,
 * the uploaded form sets it to false. A placeholder's path goes through localFilePathData and
 * localFilePathOf instead, which must keep using the same key.
 */
#include "domain/chat/file_message_payload.h"

#include "domain/chat/payload_json.h"
#include "domain/chat/upload_payload_keys.h"
#include "platform/logging/log_util.h"

namespace velora {

namespace {
// Insertion order is the wire order; callers add uploadingKey after these four keys.
OrderedJsonObject fileForm(const QString& fileName, qint64 fileSize, const QString& fileUrl) {
    OrderedJsonObject json;
    json.insert(u"type", "file");
    json.insert(u"fileName", fileName);
    json.insert(u"fileSize", fileSize);
    json.insert(u"fileUrl", fileUrl);
    return json;
}
}  // namespace

OrderedJsonObject FileMessagePayload::localCopy(const QString& fileName, qint64 fileSize, const QString& localPath) {
    return fileForm(fileName, fileSize, localPath);
}

OrderedJsonObject FileMessagePayload::placeholder(const QString& fileName, qint64 fileSize) {
    return fileForm(fileName, fileSize, QString()).insert(uploadingKey, true);
}

OrderedJsonObject FileMessagePayload::uploaded(const QString& fileName, qint64 fileSize, const QString& fileUrl) {
    return fileForm(fileName, fileSize, fileUrl).insert(uploadingKey, false);
}

QString localFilePathData(const QString& path) {
    return OrderedJsonObject().insert(localFilePathKey, path).toJsonString();
}

std::optional<QString> localFilePathOf(const std::optional<QString>& localCustomData) {
    if (!localCustomData || localCustomData->isEmpty()) return std::nullopt;
    const std::optional<QJsonObject> data = decodeJsonObject(*localCustomData);
    if (!data) return std::nullopt;
    const QJsonValue path = data->value(QStringView(localFilePathKey));
    // A missing key gives an undefined value, so isString() turns away both absent and non-text
    // paths.
    if (!path.isString() || path.toString().isEmpty()) return std::nullopt;
    return path.toString();
}

std::optional<CustomFileMessageData> CustomFileMessageData::fromCustomData(const QJsonObject& customData) {
    QString error;
    const std::optional<QJsonObject> payload = customPayload(customData, &error);
    if (!payload) {
        Log::f(QStringLiteral("读取文件消息失败: ") + error);
        return std::nullopt;
    }
    PayloadFields f(*payload);
    const std::optional<QString> type = f.text(QStringLiteral("type"));
    const std::optional<QString> fileName = f.text(QStringLiteral("fileName"));
    // The size itself is dropped; this read can matter only through f.ok() below.
    f.integer(QStringLiteral("fileSize"));
    if (!f.ok()) {
        Log::f(QStringLiteral("读取文件消息失败: ") + f.error());
        return std::nullopt;
    }
    // An absent type compares unequal too, so it ends here without a log line.
    if (type != QLatin1String("file")) return std::nullopt;
    return CustomFileMessageData{fileName.value_or(QStringLiteral("未知文件"))};
}

}  // namespace velora
