#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace velora {

struct SdkFriendInfo;

// A friend, or any user looked up by id. Empty texts and maps stand for
// values the SDK did not give.
struct Contact {
    using CustomInfo = QMap<QString, QString>;

    QString userID;
    // The user's remark; empty when it merely repeats the nickname.
    QString remark;
    QString nickName;
    QString faceUrl;
    // The profile's custom fields; "UserName" is the public account number.
    CustomInfo customInfo;
    // The friend record's custom fields; they hold the full remark.
    CustomInfo friendCustomInfo;
    QStringList groups;

    bool operator==(const Contact&) const = default;

    static Contact fromSdkFriendInfo(const SdkFriendInfo& info);

    // The remark, else the nickname, else the user id.
    QString displayName() const;
    // The contact list's index letter: "A" to "Z" or "#".
    QString pinyin() const;
    QString fullRemark() const;
    bool shouldShowFullRemark() const;
    // The public account number ("Velora号"), empty when the profile has none.
    QString veloraId() const;

    // Both values are replaced; leaving one out clears it.
    Contact copyWith(const CustomInfo& friendCustomInfo = {}, const QString& remark = {}) const;
};

}  // namespace velora
