/*
 * Converts messages and their push settings to and from JSON. There are two ways in:
 * fromLocalJson() reads all fields, device-local ones included, while fromJson() calls it and then
 * strips those through dropDeviceLocal(). toJson() is the counterpart of fromLocalJson(), so a
 * field added to one needs adding to the other under the same key. Content elements are optional
 * both ways: an unset one is left out of the JSON, and a missing one reads back as unset.
 */
#include "platform/chat_sdk/sdk_message.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

namespace {
using J = SdkJson;

QJsonObject imageToJson(const SdkImage& i) {
    return QJsonObject{{QStringLiteral("type"), i.type},
                       {QStringLiteral("url"), i.url},
                       {QStringLiteral("width"), i.width},
                       {QStringLiteral("height"), i.height},
                       {QStringLiteral("size"), i.size}};
}

SdkImage imageFromJson(const QJsonObject& o) {
    // Values are matched to the fields of SdkImage by position, so their order must follow its
    // declaration. The size is read as 64 bits, the dimensions as int.
    return {J::int32(o, "type"), J::str(o, "url"), J::int32(o, "width"),
            J::int32(o, "height"), J::integer(o, "size")};
}

// Reads the element stored under `key` when present.
template <typename T, typename F>
std::optional<T> elem(const QJsonObject& o, const char* key, F read) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Absent, null and non-object values all count as no element. An empty object {} does give an
    // element, with its fields at their defaults.
    if (!v.isObject()) return std::nullopt;
    return read(v.toObject());
}
}  // namespace

// Missing keys leave empty texts, false for disablePush and 0 for vivoClassification, so a partial
// record still gives a usable object.
SdkOfflinePushInfo SdkOfflinePushInfo::fromJson(const QJsonObject& o) {
    SdkOfflinePushInfo p;
    p.title = J::str(o, "title");
    p.desc = J::str(o, "desc");
    p.ext = J::str(o, "ext");
    p.disablePush = J::boolean(o, "disablePush");
    p.oppoCategory = J::str(o, "oppoCategory");
    p.vivoCategory = J::str(o, "vivoCategory");
    p.vivoClassification = J::int32(o, "vivoClassification");
    p.huaweiCategory = J::str(o, "huaweiCategory");
    return p;
}

// Writes every key, even for empty values; the keys must match those in fromJson().
QJsonObject SdkOfflinePushInfo::toJson() const {
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("desc"), desc},
                       {QStringLiteral("ext"), ext},
                       {QStringLiteral("disablePush"), disablePush},
                       {QStringLiteral("oppoCategory"), oppoCategory},
                       {QStringLiteral("vivoCategory"), vivoCategory},
                       {QStringLiteral("vivoClassification"), vivoClassification},
                       {QStringLiteral("huaweiCategory"), huaweiCategory}};
}

QString SdkMessage::conversationID() const {
    // The group is tested first, so a message with both ids belongs to the group: groupID "42" and
    // userID "7" give "group_42". With neither id the result is a null string, which a caller
    // storing it in a NOT NULL column has to convert.
    if (!groupID.isEmpty()) return QStringLiteral("group_") + groupID;
    if (!userID.isEmpty()) return QStringLiteral("c2c_") + userID;
    return {};
}

SdkMessage SdkMessage::fromJson(const QJsonObject& o) {
    // Reading everything first and stripping afterwards keeps one list of fields for both readers.
    // Paths or local values present in the record therefore do not reach the caller.
    SdkMessage m = fromLocalJson(o);
    m.dropDeviceLocal();
    return m;
}

// Clears the file paths and the two local values, and leaves URLs, sizes and names alone. Elements
// that are not set are skipped and set ones stay set, so an image message remains one with an
// empty path. A new element field holding a local path has to be cleared here too, or fromJson()
// would let it through.
void SdkMessage::dropDeviceLocal() {
    if (imageElem) imageElem->path.clear();
    if (soundElem) soundElem->path.clear();
    if (videoElem) videoElem->videoPath.clear();
    if (fileElem) fileElem->path.clear();
    localCustomInt = 0;
    localCustomData.clear();
}

// Keeps paths and local values as found, which suits records this device wrote itself, such as
// stored unsent messages. Nothing is rejected: an empty object gives a message with empty ids and
// zero numbers, so callers have to check msgID themselves if they need one.
SdkMessage SdkMessage::fromLocalJson(const QJsonObject& o) {
    SdkMessage m;
    m.msgID = J::str(o, "msgID");
    m.sender = J::str(o, "sender");
    m.nickName = J::str(o, "nickName");
    m.faceUrl = J::str(o, "faceUrl");
    m.friendRemark = J::str(o, "friendRemark");
    m.nameCard = J::str(o, "nameCard");
    m.userID = J::str(o, "userID");
    m.groupID = J::str(o, "groupID");
    m.isSelf = J::boolean(o, "isSelf");
    m.status = J::int32(o, "status");
    // Read as 64 bits; int32() would turn any value above 2147483647 into 0.
    m.timestamp = J::integer(o, "timestamp");
    // Kept as text, yet a record may hold it as a number: 1205 becomes "1205".
    m.seq = J::str(o, "seq");
    m.elemType = J::int32(o, "elemType");
    m.priority = J::int32(o, "priority");
    // Elements are read by the presence of their key, not by elemType, so the two are not checked
    // against each other. Code using an element should test the optional, not just the type.
    m.textElem = elem<SdkTextElem>(o, "textElem", [](const QJsonObject& e) { return SdkTextElem{J::str(e, "text")}; });
    m.customElem = elem<SdkCustomElem>(o, "customElem", [](const QJsonObject& e) {
        // These braces fill the fields by position, as do those of the elements below, so
        // reordering a struct's fields would silently swap values of the same type.
        return SdkCustomElem{J::str(e, "data"), J::str(e, "desc"), J::str(e, "extension")};
    });
    m.imageElem = elem<SdkImageElem>(o, "imageElem", [](const QJsonObject& e) {
        // Entries of imageList that are not objects are dropped, so the list may be shorter than
        // the array.
        return SdkImageElem{J::str(e, "path"), J::list(e, "imageList", &imageFromJson)};
    });
    m.soundElem = elem<SdkSoundElem>(o, "soundElem", [](const QJsonObject& e) {
        // dataSize stays optional, so an unknown size differs from a size of 0. An invalid one,
        // such as 10.5, counts as unknown.
        return SdkSoundElem{J::str(e, "path"), J::str(e, "url"), J::int32(e, "duration"),
                            J::optInteger(e, "dataSize")};
    });
    m.videoElem = elem<SdkVideoElem>(o, "videoElem", [](const QJsonObject& e) {
        // Unlike the sound and file sizes, videoSize has no unknown state: a missing one reads as
        // 0.
        return SdkVideoElem{J::str(e, "videoPath"),
                            J::str(e, "videoUrl"),
                            J::int32(e, "duration"),
                            J::integer(e, "videoSize"),
                            J::str(e, "snapshotUrl"),
                            J::int32(e, "snapshotWidth"),
                            J::int32(e, "snapshotHeight")};
    });
    m.fileElem = elem<SdkFileElem>(o, "fileElem", [](const QJsonObject& e) {
        return SdkFileElem{J::str(e, "path"), J::str(e, "url"), J::str(e, "fileName"),
                           J::optInteger(e, "fileSize")};
    });
    m.locationElem = elem<SdkLocationElem>(o, "locationElem", [](const QJsonObject& e) {
        return SdkLocationElem{J::str(e, "desc"), e.value(QLatin1String("longitude")).toDouble(),
                               e.value(QLatin1String("latitude")).toDouble()};
    });
    m.faceElem = elem<SdkFaceElem>(o, "faceElem", [](const QJsonObject& e) {
        return SdkFaceElem{J::int32(e, "index"), J::str(e, "data")};
    });
    m.mergerElem = elem<SdkMergerElem>(o, "mergerElem", [](const QJsonObject& e) {
        return SdkMergerElem{J::str(e, "title"), J::strings(e, "abstractList")};
    });
    // Types with their own fromJson() are passed as function pointers; elem() calls them only when
    // the value is an object.
    m.groupTipsElem = elem<SdkGroupTipsElem>(o, "groupTipsElem", &SdkGroupTipsElem::fromJson);
    m.groupAtUserList = J::strings(o, "groupAtUserList");
    m.cloudCustomData = J::str(o, "cloudCustomData");
    m.isPeerRead = J::boolean(o, "isPeerRead");
    m.needReadReceipt = J::boolean(o, "needReadReceipt");
    m.onlineUserOnly = J::boolean(o, "onlineUserOnly");
    m.offlinePushInfo = elem<SdkOfflinePushInfo>(o, "offlinePushInfo", &SdkOfflinePushInfo::fromJson);
    m.revokerInfo = elem<SdkUserFullInfo>(o, "revokerInfo", &SdkUserFullInfo::fromJson);
    m.localCustomInt = J::int32(o, "localCustomInt");
    m.localCustomData = J::str(o, "localCustomData");
    return m;
}

// Writes the device-local paths and values as well, which the local store relies on. For output
// without them, call dropDeviceLocal() on a copy first.
QJsonObject SdkMessage::toJson() const {
    QJsonObject o{{QStringLiteral("msgID"), msgID},
                  {QStringLiteral("sender"), sender},
                  {QStringLiteral("nickName"), nickName},
                  {QStringLiteral("faceUrl"), faceUrl},
                  {QStringLiteral("friendRemark"), friendRemark},
                  {QStringLiteral("nameCard"), nameCard},
                  {QStringLiteral("userID"), userID},
                  {QStringLiteral("groupID"), groupID},
                  {QStringLiteral("isSelf"), isSelf},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("timestamp"), timestamp},
                  {QStringLiteral("seq"), seq},
                  {QStringLiteral("elemType"), elemType},
                  {QStringLiteral("priority"), priority},
                  {QStringLiteral("groupAtUserList"), J::fromStrings(groupAtUserList)},
                  {QStringLiteral("cloudCustomData"), cloudCustomData},
                  {QStringLiteral("isPeerRead"), isPeerRead},
                  {QStringLiteral("needReadReceipt"), needReadReceipt},
                  {QStringLiteral("onlineUserOnly"), onlineUserOnly},
                  {QStringLiteral("localCustomInt"), localCustomInt},
                  {QStringLiteral("localCustomData"), localCustomData}};
    // From here on, keys are added only for parts that are set. Writing an empty object instead
    // would read back as a present element.
    if (textElem) o.insert(QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), textElem->text}});
    if (customElem)
        o.insert(QStringLiteral("customElem"), QJsonObject{{QStringLiteral("data"), customElem->data},
                                                           {QStringLiteral("desc"), customElem->desc},
                                                           {QStringLiteral("extension"), customElem->extension}});
    if (imageElem) {
        QJsonArray list;
        // SdkImage is converted by a free function here, while SdkJson::toArray() needs a toJson()
        // member, so the array is built by hand.
        for (const auto& i : imageElem->imageList) list.append(imageToJson(i));
        o.insert(QStringLiteral("imageElem"),
                 QJsonObject{{QStringLiteral("path"), imageElem->path}, {QStringLiteral("imageList"), list}});
    }
    if (soundElem) {
        QJsonObject sound{{QStringLiteral("path"), soundElem->path},
                          {QStringLiteral("url"), soundElem->url},
                          {QStringLiteral("duration"), soundElem->duration}};
        // An unknown size leaves the key out and reads back as unknown; writing 0 would turn it
        // into a known size of zero. fileSize below follows the same rule.
        if (soundElem->dataSize) sound.insert(QStringLiteral("dataSize"), *soundElem->dataSize);
        o.insert(QStringLiteral("soundElem"), sound);
    }
    if (videoElem)
        o.insert(QStringLiteral("videoElem"),
                 QJsonObject{{QStringLiteral("videoPath"), videoElem->videoPath},
                             {QStringLiteral("videoUrl"), videoElem->videoUrl},
                             {QStringLiteral("duration"), videoElem->duration},
                             {QStringLiteral("videoSize"), videoElem->videoSize},
                             {QStringLiteral("snapshotUrl"), videoElem->snapshotUrl},
                             {QStringLiteral("snapshotWidth"), videoElem->snapshotWidth},
                             {QStringLiteral("snapshotHeight"), videoElem->snapshotHeight}});
    if (fileElem) {
        QJsonObject file{{QStringLiteral("path"), fileElem->path},
                         {QStringLiteral("url"), fileElem->url},
                         {QStringLiteral("fileName"), fileElem->fileName}};
        if (fileElem->fileSize) file.insert(QStringLiteral("fileSize"), *fileElem->fileSize);
        o.insert(QStringLiteral("fileElem"), file);
    }
    if (locationElem)
        o.insert(QStringLiteral("locationElem"), QJsonObject{{QStringLiteral("desc"), locationElem->desc},
                                                             {QStringLiteral("longitude"), locationElem->longitude},
                                                             {QStringLiteral("latitude"), locationElem->latitude}});
    if (faceElem)
        o.insert(QStringLiteral("faceElem"),
                 QJsonObject{{QStringLiteral("index"), faceElem->index}, {QStringLiteral("data"), faceElem->data}});
    if (mergerElem)
        o.insert(QStringLiteral("mergerElem"), QJsonObject{{QStringLiteral("title"), mergerElem->title},
                                                           {QStringLiteral("abstractList"),
                                                            J::fromStrings(mergerElem->abstractList)}});
    // Nested types write their own keys, so a change to their format belongs in their toJson() and
    // fromJson() pair.
    if (groupTipsElem) o.insert(QStringLiteral("groupTipsElem"), groupTipsElem->toJson());
    if (offlinePushInfo) o.insert(QStringLiteral("offlinePushInfo"), offlinePushInfo->toJson());
    if (revokerInfo) o.insert(QStringLiteral("revokerInfo"), revokerInfo->toJson());
    return o;
}

}  // namespace velora
