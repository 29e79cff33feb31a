#pragma once

#include "platform/chat_sdk/sdk_group_tips.h"

#include <QString>

#include <optional>

namespace velora {

// One member in the read or unread list of a group message.
struct ReadMemberInfo {
    QString userID;
    std::optional<QString> nickName;
    std::optional<QString> nameCard;
    std::optional<QString> friendRemark;
    std::optional<QString> faceUrl;

    struct Changes {
        std::optional<QString> faceUrl = {};
        std::optional<QString> friendRemark = {};
        std::optional<QString> nameCard = {};
        std::optional<QString> nickName = {};
    };

    // An absent member gives a record with an empty user id and nothing else.
    static ReadMemberInfo fromSdkGroupMemberInfo(const std::optional<SdkGroupMemberInfo>& member);
    // Each given value replaces its field; the user id is always kept.
    ReadMemberInfo copyWith(const Changes& changes) const;
};

}  // namespace velora
