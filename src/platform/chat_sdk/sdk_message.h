#pragma once

#include "platform/chat_sdk/sdk_group_tips.h"
#include "platform/chat_sdk/sdk_user.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

struct SdkTextElem {
    QString text;
};

struct SdkCustomElem {
    QString data;
    QString desc;
    QString extension;
};

// One size of an image; the original comes first in a list.
struct SdkImage {
    int type = 0;  // 0 original, 1 large, 2 thumbnail
    QString url;
    int width = 0;
    int height = 0;
    qint64 size = 0;
};

struct SdkImageElem {
    QString path;  // local file of an image created on this device
    QList<SdkImage> imageList;
};

struct SdkSoundElem {
    QString path;
    QString url;
    int duration = 0;  // seconds
    // The size the sender declares; none when the record gives none.
    std::optional<qint64> dataSize;
};

struct SdkVideoElem {
    QString videoPath;
    QString videoUrl;
    int duration = 0;  // seconds
    qint64 videoSize = 0;
    QString snapshotUrl;
    int snapshotWidth = 0;
    int snapshotHeight = 0;
};

struct SdkFileElem {
    QString path;
    QString url;
    QString fileName;
    // The size the sender declares; none when the record gives none.
    std::optional<qint64> fileSize;
};

struct SdkLocationElem {
    QString desc;
    double longitude = 0;
    double latitude = 0;
};

struct SdkFaceElem {
    int index = 0;
    QString data;
};

struct SdkMergerElem {
    QString title;
    QStringList abstractList;
};

// Offline-push information attached to a send. ext is the JSON text the
// receiving application reads; disablePush is set for online-only sends. The
// vendor category fields are carried as given.
struct SdkOfflinePushInfo {
    QString title;
    QString desc;
    QString ext;
    bool disablePush = false;
    QString oppoCategory;
    QString vivoCategory;
    int vivoClassification = 0;
    QString huaweiCategory;

    static SdkOfflinePushInfo fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// A chat message. Exactly one element matches elemType. For a one-to-one
// message userID is the other party as seen by this user; groupID is set for
// a group message. seq is the service's sequence as text. The device-local
// fields (the element paths of a file chosen on this device, localCustomInt
// and localCustomData) never leave this device and are never taken from
// another: a message read from the service has them empty until the local
// store fills them in.
struct SdkMessage {
    QString msgID;
    QString sender;
    QString nickName;
    QString faceUrl;
    QString friendRemark;
    QString nameCard;
    QString userID;
    QString groupID;
    bool isSelf = false;
    int status = 0;
    qint64 timestamp = 0;  // seconds
    QString seq;
    int elemType = 0;
    int priority = 0;

    std::optional<SdkTextElem> textElem;
    std::optional<SdkCustomElem> customElem;
    std::optional<SdkImageElem> imageElem;
    std::optional<SdkSoundElem> soundElem;
    std::optional<SdkVideoElem> videoElem;
    std::optional<SdkFileElem> fileElem;
    std::optional<SdkLocationElem> locationElem;
    std::optional<SdkFaceElem> faceElem;
    std::optional<SdkMergerElem> mergerElem;
    std::optional<SdkGroupTipsElem> groupTipsElem;

    QStringList groupAtUserList;
    QString cloudCustomData;
    bool isPeerRead = false;
    bool needReadReceipt = false;
    bool onlineUserOnly = false;
    std::optional<SdkOfflinePushInfo> offlinePushInfo;
    std::optional<SdkUserFullInfo> revokerInfo;

    int localCustomInt = 0;
    QString localCustomData;

    // "group_" + groupID, else "c2c_" + userID, else "".
    QString conversationID() const;
    qint64 seqNumber() const { return seq.toLongLong(); }

    // A message as the service sends it: device-local fields stay empty
    // whatever the object holds.
    static SdkMessage fromJson(const QJsonObject& o);
    // A message this device stored itself (its unsent messages), device-local
    // fields included.
    static SdkMessage fromLocalJson(const QJsonObject& o);
    QJsonObject toJson() const;
    // Empties the device-local fields.
    void dropDeviceLocal();
};

}  // namespace velora
