/*
 * Builds a complete search state by hand for the keyword "an", so a tool can set it on the search
 * provider without a service. The counts and lists are filled in separately and need not agree.
 * Times count back from now.
 */
#pragma once

// A search state with hits in all three sections, for the screenshot tools.
#include "im/im_managers/search_manager.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/search/presentation/providers/search_state.h"
#include "platform/chat_sdk/sdk_message.h"

#include <QDateTime>

namespace velora::test {

inline SearchState sampleState() {
    SearchState s;
    s.keyword = QStringLiteral("an");
    Contact anna;
    anna.userID = QStringLiteral("u_anna");
    anna.nickName = QStringLiteral("ann");
    // The full remark differs from the nickname "ann", so the picture shows which name the row
    // uses.
    anna.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey, QStringLiteral("Anna 设计部"));
    anna.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("anna_88"));
    Contact dan;
    dan.userID = QStringLiteral("u_dan");
    dan.nickName = QStringLiteral("Daniel");
    s.matchedContacts = {anna, dan};
    Group team;
    team.groupID = QStringLiteral("40001234");
    team.groupName = QStringLiteral("Android 开发组");
    team.memberCount = 18;
    Group family;
    family.groupID = QStringLiteral("40005678");
    family.groupName = QStringLiteral("家庭群");
    family.memberCount = 6;
    // The first group matches by its own name, the second through its member u_anna.
    s.matchedGroups = {{team, {}, true}, {family, {GroupMember{.userID = QStringLiteral("u_anna")}}, false}};

    SdkMessage sdk;
    sdk.msgID = QStringLiteral("m1");
    sdk.timestamp = QDateTime::currentSecsSinceEpoch() - 3600;
    MessageSearchResultItem one;
    one.conversationID = QStringLiteral("c2c_u_anna");
    one.conversationName = QStringLiteral("Anna 设计部");
    one.messageCount = 1;
    one.message = ChatMessage::fromSdkMessage(sdk);
    // The tag and the & show in the picture whether message text is escaped around the highlight.
    one.highlightedText = SearchManager::highlightKeywords({QStringLiteral("an")},
                                                           QStringLiteral("<b> tags & plans: can we meet at 3?"));
    MessageSearchResultItem several;
    several.conversationID = QStringLiteral("group_40001234");
    several.conversationName = QStringLiteral("Android 开发组");
    several.isGroupChat = true;
    // Several hits but no messages, so the row has the count to show.
    several.messageCount = 7;
    s.messageResults = {one, several};
    // More than the two conversations listed here.
    s.messagesTotalCount = 25;
    return s;
}

}  // namespace velora::test
