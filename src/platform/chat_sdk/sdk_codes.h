#pragma once

// Result codes and fixed values of the chat SDK. The application compares
// against these exact numbers; the chat service answers with the same codes.

namespace velora {

// ---- Result codes ----
inline constexpr int SDK_OK = 0;
inline constexpr int SDK_ERR_FAILED = 6010;              // generic failure of the service
inline constexpr int SDK_ERR_SDK_NOT_INIT = 6013;        // "sdk not init"
inline constexpr int SDK_ERR_NOT_LOGGED_IN = 6014;       // no signed-in session
inline constexpr int SDK_ERR_NOT_SUPPORTED = 6015;       // the service does not offer the operation (yet)
inline constexpr int SDK_ERR_INVALID_PARAMETERS = 6017;  // "invalid parameter"
inline constexpr int SDK_ERR_CONVERSATION_NOT_FOUND = 6021;
inline constexpr int SDK_ERR_MESSAGE_NOT_FOUND = 6022;
inline constexpr int SDK_ERR_FILE_NOT_FOUND = 6023;      // a local file handed in does not exist
inline constexpr int SDK_ERR_CONTENT_TOO_LARGE = 6024;   // message or upload above the service's limit
inline constexpr int SDK_ERR_NETWORK = 9523;             // no connection, lost connection or no answer in time
inline constexpr int SDK_ERR_NOT_GROUP_MEMBER = 10007;
inline constexpr int SDK_ERR_GROUP_DISMISSED = 10010;
inline constexpr int SDK_ERR_GROUP_NO_PERMISSION = 10030;  // the member's role does not allow this
inline constexpr int SDK_ERR_GROUP_NOT_FOUND = 10031;      // no group has this id
inline constexpr int SDK_ERR_GROUP_MUTED = 10032;          // the sender is muted in the group
inline constexpr int SDK_ERR_GROUP_ID_IN_USE = 10033;      // createGroup: the chosen id is taken (retry with another)
inline constexpr int SDK_ERR_GROUP_FULL = 10034;           // the group would exceed its member limit
inline constexpr int SDK_ERR_GROUP_ADMIN_LIMIT = 10035;    // the group already has its most administrators
inline constexpr int SDK_ERR_NOT_FRIENDS = 20009;               // neither lists the other
inline constexpr int SDK_ERR_NOT_IN_PEER_FRIEND_LIST = 20010;   // the receiver does not list the sender
inline constexpr int SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST = 20011;  // the sender does not list the receiver
inline constexpr int SDK_ERR_IN_PEER_BLACKLIST = 20012;  // the other user blocked the caller (messages, friend requests)
inline constexpr int SDK_ERR_MESSAGE_REVOKE_TIME_LIMIT = 20016;   // an own message older than the revoke limit
inline constexpr int SDK_ERR_MESSAGE_NOT_ALLOWED = 20017;         // the message may not be revoked or changed by this user
inline constexpr int SDK_ERR_USER_SIG_EXPIRED = 70001;
inline constexpr int SDK_ERR_USER_SIG_INVALID = 70003;

// ---- Element types (elemType) ----
inline constexpr int SDK_ELEM_TYPE_NONE = 0;
inline constexpr int SDK_ELEM_TYPE_TEXT = 1;
inline constexpr int SDK_ELEM_TYPE_CUSTOM = 2;
inline constexpr int SDK_ELEM_TYPE_IMAGE = 3;
inline constexpr int SDK_ELEM_TYPE_SOUND = 4;
inline constexpr int SDK_ELEM_TYPE_VIDEO = 5;
inline constexpr int SDK_ELEM_TYPE_FILE = 6;
inline constexpr int SDK_ELEM_TYPE_LOCATION = 7;
inline constexpr int SDK_ELEM_TYPE_FACE = 8;
inline constexpr int SDK_ELEM_TYPE_GROUP_TIPS = 9;
inline constexpr int SDK_ELEM_TYPE_MERGER = 10;

// ---- Message status ----
inline constexpr int SDK_MSG_STATUS_NONE = 0;
inline constexpr int SDK_MSG_STATUS_SENDING = 1;
inline constexpr int SDK_MSG_STATUS_SEND_SUCC = 2;
inline constexpr int SDK_MSG_STATUS_SEND_FAIL = 3;
inline constexpr int SDK_MSG_STATUS_LOCAL_REVOKED = 6;

// ---- Conversation types ----
inline constexpr int SDK_CONV_C2C = 1;
inline constexpr int SDK_CONV_GROUP = 2;

// ---- Receive options (recvOpt) ----
inline constexpr int SDK_RECEIVE_MESSAGE = 0;
inline constexpr int SDK_NOT_RECEIVE_MESSAGE = 1;
inline constexpr int SDK_RECEIVE_NOT_NOTIFY_MESSAGE = 2;
inline constexpr int SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT = 3;

// ---- Group @ types (groupAtInfoList[].atType) ----
inline constexpr int SDK_AT_ME = 1;
inline constexpr int SDK_AT_ALL = 2;
inline constexpr int SDK_AT_ALL_AT_ME = 3;
// The @-everybody marker in an @ list (spelt with three s).
inline constexpr const char* SDK_AT_ALL_MARKER = "__kImSDK_MesssageAtALL__";

// ---- Group member roles ----
inline constexpr int SDK_GROUP_MEMBER_UNDEFINED = 0;
inline constexpr int SDK_GROUP_MEMBER_ROLE_MEMBER = 200;
inline constexpr int SDK_GROUP_MEMBER_ROLE_ADMIN = 300;
inline constexpr int SDK_GROUP_MEMBER_ROLE_SUPER = 400;

// ---- Friend relation (resultType of a friend check) ----
inline constexpr int SDK_FRIEND_RELATION_TYPE_NONE = 0;
inline constexpr int SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST = 1;    // the other user is in my list only
inline constexpr int SDK_FRIEND_RELATION_TYPE_IN_OTHER_FRIEND_LIST = 2; // I am in the other's list only
inline constexpr int SDK_FRIEND_RELATION_TYPE_BOTH_WAY = 3;

// Friend check and delete types.
inline constexpr int SDK_FRIEND_TYPE_SINGLE = 1;
inline constexpr int SDK_FRIEND_TYPE_BOTH = 2;

// ---- Friend application type ----
inline constexpr int SDK_FRIEND_APPLICATION_COME_IN = 1;
inline constexpr int SDK_FRIEND_APPLICATION_SEND_OUT = 2;

// Response to a friend application.
inline constexpr int SDK_FRIEND_ACCEPT_AGREE = 0;
inline constexpr int SDK_FRIEND_ACCEPT_AGREE_AND_ADD = 1;

// ---- Group tips types ----
inline constexpr int SDK_GROUP_TIPS_TYPE_JOIN = 1;
inline constexpr int SDK_GROUP_TIPS_TYPE_INVITE = 2;
inline constexpr int SDK_GROUP_TIPS_TYPE_QUIT = 3;
inline constexpr int SDK_GROUP_TIPS_TYPE_KICKED = 4;
inline constexpr int SDK_GROUP_TIPS_TYPE_SET_ADMIN = 5;
inline constexpr int SDK_GROUP_TIPS_TYPE_CANCEL_ADMIN = 6;
inline constexpr int SDK_GROUP_TIPS_TYPE_GROUP_INFO_CHANGE = 7;
inline constexpr int SDK_GROUP_TIPS_TYPE_MEMBER_INFO_CHANGE = 8;

// ---- Group change types (tips change list and listener change flag) ----
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_NAME = 1;
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_INTRODUCTION = 2;
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_NOTIFICATION = 3;
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_FACE = 4;
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_OWNER = 5;
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_CUSTOM = 6;
inline constexpr int SDK_GROUP_INFO_CHANGE_TYPE_SHUT_UP_ALL = 8;

// ---- User status types ----
inline constexpr int SDK_USER_STATUS_UNKNOWN = 0;
inline constexpr int SDK_USER_STATUS_ONLINE = 1;
inline constexpr int SDK_USER_STATUS_OFFLINE = 2;
inline constexpr int SDK_USER_STATUS_UNLOGINED = 3;

// ---- History get types ----
inline constexpr int SDK_GET_CLOUD_OLDER_MSG = 1;
inline constexpr int SDK_GET_CLOUD_NEWER_MSG = 2;
inline constexpr int SDK_GET_LOCAL_OLDER_MSG = 3;
inline constexpr int SDK_GET_LOCAL_NEWER_MSG = 4;

// ---- Read-member filters ----
inline constexpr int SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ = 0;
inline constexpr int SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_UNREAD = 1;

// ---- Group member list filter ----
inline constexpr int SDK_GROUP_MEMBER_FILTER_ALL = 0;

// ---- Message priority ----
inline constexpr int SDK_PRIORITY_DEFAULT = 0;

// ---- Log levels given to initialisation ----
inline constexpr int SDK_LOG_NONE = 0;

// The group type of every group this application creates or changes.
inline constexpr const char* SDK_GROUP_TYPE_WORK = "Work";

}  // namespace velora
