#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

struct SdkFriendApplication;

// A friend application as the pages show it. type 1 is an incoming one
// (someone asks the user), which the friend-request badge counts.
struct ContactApplication {
    QString userID;
    QString nickname;
    QString faceUrl;
    std::optional<QString> addWording;
    std::optional<QDateTime> addTime;
    int type = 0;

    bool operator==(const ContactApplication&) const = default;

    // A time of 0 means the SDK gave none.
    static ContactApplication fromSdkFriendApplication(const SdkFriendApplication& application);
    // Newest first; an application without a time counts as the epoch.
    static void sortNewestFirst(QList<ContactApplication>& applications);
};

}  // namespace velora
