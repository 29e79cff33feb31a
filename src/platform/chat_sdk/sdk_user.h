#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace velora {

// A user's profile. gender: 0 unknown, 1 male, 2 female. customInfo holds
// the profile's custom fields ("UserName" = public account number).
struct SdkUserFullInfo {
    QString userID;
    QString nickName;
    QString faceUrl;
    QString selfSignature;
    int gender = 0;
    QMap<QString, QString> customInfo;

    static SdkUserFullInfo fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// A partial change of the own profile: absent fields stay as they are;
// customInfo entries merge by key.
struct SdkUserFullInfoPatch {
    std::optional<QString> nickName;
    std::optional<QString> faceUrl;
    std::optional<QString> selfSignature;
    std::optional<int> gender;
    QMap<QString, QString> customInfo;

    QJsonObject toJson() const;
};

// statusType: SDK_USER_STATUS_*.
struct SdkUserStatus {
    QString userID;
    int statusType = 0;
    QString customStatus;

    static SdkUserStatus fromJson(const QJsonObject& o);
};

}  // namespace velora
