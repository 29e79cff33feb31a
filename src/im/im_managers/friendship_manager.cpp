/*
 * Turns friend-related SDK calls into coroutines whose answers need no error handling by the
 * caller: a refused call or a std::exception is logged and becomes false, nothing or an empty
 * list. Sending a friend request is the longest path: it checks the relation, clears a one-way
 * entry if there is one, stores the greeting, sends the request and then starts a push that runs
 * on by itself. The batch check cleans the ids, asks the SDK once, and its filter puts the answer
 * back into the caller's order. Two pieces of state outlive a call, the registered listener and
 * the push sender, both held in function-local statics.
 */
#include "im/im_managers/friendship_manager.h"

#include "im/im_managers/im_sdk.h"
#include "core/storage/user_storage.h"
#include "domain/contacts/friend_remark_util.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"

#include <exception>

namespace velora {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString number(qint64 value) { return QString::number(value); }

// Writes an unknown relation as "null", so that a failed check can be told apart from a numeric
// relation type in the log.
QString relationText(const std::optional<int>& relation) {
    return relation ? QString::number(*relation) : QStringLiteral("null");
}

// The per-user outcome for `userID` of a friend operation, when it failed.
std::optional<SdkFriendOperationResult> failedFor(const QList<SdkFriendOperationResult>& results,
                                                  const QString& userID) {
    // A call on a list of users can succeed as a whole while one user's entry carries its own
    // non-zero code, so the entries have to be searched.
    for (const SdkFriendOperationResult& r : results)
        if (r.userID == userID && r.resultCode != 0) return r;
    // Nothing means that the user's entry has code 0 or that there is no entry for the user;
    // callers see no difference.
    return std::nullopt;
}

// Takes no calls: stands in for a removed listener.
class SilentFriendshipListener : public SdkFriendshipListener {};

// Answers a reference to the pointer itself, so registerListener can both read and replace it. The
// pointer is a plain one: nothing here deletes the listener.
SdkFriendshipListener*& registeredListener() {
    static SdkFriendshipListener* listener = nullptr;
    return listener;
}

// Keeps at most one listener registered through this code. The old one is taken off before the new
// one is added, otherwise both would receive events. The listener must stay alive until a later
// call replaces it, because its pointer is used again here for the removal. A null listener just
// takes off the old one.
void registerListener(SdkFriendshipListener* listener) {
    SdkFriendshipManager& friendship = imSdk().friendship();
    if (SdkFriendshipListener* old = registeredListener()) friendship.removeFriendListener(old);
    registeredListener() = listener;
    if (listener) friendship.addFriendListener(listener);
}

// Fills in what a public profile holds. The remark and the friend custom info belong to the friend
// record, so getUserInfo adds them itself when it has one.
Contact contactFromProfile(const SdkUserFullInfo& profile) {
    Contact c;
    c.userID = profile.userID;
    c.nickName = profile.nickName;
    c.faceUrl = profile.faceUrl;
    c.customInfo = profile.customInfo;
    return c;
}

}  // namespace

// The sender is created on the first call, so it can be installed or read without depending on the
// order in which static objects are initialised. Until one is installed it is an empty
// std::function, which sendFriendRequestPush tests for.
FriendshipManager::FriendRequestPushSender& FriendshipManager::pushSender() {
    static FriendRequestPushSender sender;
    return sender;
}

void FriendshipManager::setFriendRequestPushSender(FriendRequestPushSender sender) {
    pushSender() = std::move(sender);
}

// Trimming comes before both tests, so ids that differ only in outer spaces count as repeats. For
// example " a ", "b", "a", " " gives "a", "b": the third is already present and the fourth is
// empty once trimmed. Each id is looked up by a linear scan of the result, which suits selections
// of modest size.
QStringList FriendshipManager::normalizeUserIDs(const QStringList& userIDs) {
    QStringList out;
    for (const QString& id : userIDs) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed)) out.append(trimmed);
    }
    return out;
}

QCoro::Task<QList<Contact>> FriendshipManager::getFriendList() {
    try {
        const SdkResult<QList<SdkFriendInfo>> result = co_await imSdk().friendship().getFriendList();
        if (!result.ok()) {
            Log::e(QStringLiteral("加载联系人失败: ") + result.desc);
            // The caller gets the same empty list for a refused call as for a user without
            // friends; the log alone tells them apart.
            co_return QList<Contact>{};
        }
        QList<Contact> contacts;
        // A successful call may still carry no data; it then counts as an empty list.
        for (const SdkFriendInfo& info : result.data.value_or(QList<SdkFriendInfo>{}))
            contacts.append(Contact::fromSdkFriendInfo(info));
        co_return contacts;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("加载联系人异常: ") + errorText(e));
        co_return QList<Contact>{};
    }
}

QCoro::Task<QList<ContactApplication>> FriendshipManager::getFriendApplicationList() {
    try {
        const SdkResult<SdkFriendApplicationResult> result = co_await imSdk().friendship().getFriendApplicationList();
        if (!result.ok()) {
            Log::e(QStringLiteral("加载好友申请失败: ") + result.desc);
            co_return QList<ContactApplication>{};
        }
        QList<ContactApplication> applications;
        // Missing data leaves the list empty, and the sort and the success log below then work on
        // zero entries.
        if (result.data)
            for (const SdkFriendApplication& a : result.data->applicationList)
                applications.append(ContactApplication::fromSdkFriendApplication(a));
        ContactApplication::sortNewestFirst(applications);
        Log::i(QStringLiteral("加载好友申请成功，共") + number(applications.size()) + QStringLiteral("条"));
        co_return applications;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("加载好友申请异常: ") + errorText(e));
        co_return QList<ContactApplication>{};
    }
}

QCoro::Task<bool> FriendshipManager::acceptApplication(QString userID) {
    // An empty id is answered before the SDK is asked, and without a log entry.
    if (userID.isEmpty()) co_return false;
    try {
        const SdkResult<SdkFriendOperationResult> result =
            co_await imSdk().friendship().acceptFriendApplication(userID, SDK_FRIEND_ACCEPT_AGREE_AND_ADD);
        if (!result.ok()) {
            Log::e(QStringLiteral("同意好友申请失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("同意好友申请成功: ") + userID);
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("同意好友申请异常: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> FriendshipManager::rejectApplication(QString userID) {
    if (userID.isEmpty()) co_return false;
    try {
        const SdkResult<SdkFriendOperationResult> result =
            co_await imSdk().friendship().refuseFriendApplication(userID);
        if (!result.ok()) {
            Log::e(QStringLiteral("拒绝好友申请失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("拒绝好友申请成功: ") + userID);
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("拒绝好友申请异常: ") + errorText(e));
        co_return false;
    }
}

// The order of steps matters. The relation is read first, because the cleanup changes it; the
// cleanup comes before the greeting is stored; the greeting is stored before the request goes out;
// the push starts after the SDK has taken the request. Each failure past the empty-id test removes
// the stored greeting, so none is left behind for a request that was not made.
QCoro::Task<bool> FriendshipManager::applyApplication(QString addWording, QString remark, QString userID) {
    if (userID.isEmpty()) co_return false;
    // Taken outside the try block so that the catch block can use it too.
    UserStorage& storage = UserStorage::instance();
    try {
        // A failed check gives nothing, which equals none of the relation constants. The request
        // is then still sent, but without cleanup and without a push.
        const std::optional<int> relation = co_await getFriendRelationType(userID, true);
        // The other user does not list the user yet: they learn of the request by push.
        const bool wantsPush = relation == SDK_FRIEND_RELATION_TYPE_NONE ||
                               relation == SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST;
        // The log gets the length of the greeting and not its text, which is the user's private
        // message.
        const QString greeting = addWording.trimmed();
        Log::i(QStringLiteral("发送好友申请: userID=") + userID + QStringLiteral(", relationType=") +
               relationText(relation) + QStringLiteral(", addWordingLength=") + number(greeting.size()));

        // For this relation both special paths apply: the own entry is removed here, and
        // wantsPush, worked out beforehand, stays true after the removal.
        if (relation == SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST) {
            const bool cleared = co_await deleteOneWayFriendBeforeApply(userID);
            if (!cleared) {
                // Drops a greeting that an earlier request to the same user may have left, since
                // no request goes out now.
                storage.removePendingFriendGreeting(userID);
                co_return false;
            }
        }

        // An empty greeting must clear the stored one; otherwise the text of an earlier request
        // would be kept for this one. Storing before addFriend means the greeting is already in
        // place if the other side answers while the call is still suspended.
        if (greeting.isEmpty())
            storage.removePendingFriendGreeting(userID);
        else
            storage.savePendingFriendGreeting(userID, greeting);

        SdkFriendAddApplication application;
        application.userID = userID;
        application.friendRemark = remark;
        application.addWording = greeting;
        application.addType = SDK_FRIEND_TYPE_BOTH;
        const SdkResult<SdkFriendOperationResult> result = co_await imSdk().friendship().addFriend(application);
        if (!result.ok()) {
            storage.removePendingFriendGreeting(userID);
            Log::e(QStringLiteral("好友申请失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("好友申请成功: ") + userID);
        // The QCoro task starts at once and runs on after its Task object is dropped. It takes the
        // id by value, so it does not depend on this coroutine's variables, and it catches
        // std::exception itself because nobody awaits its result.
        if (wantsPush)
            sendFriendRequestPush(userID);  // not awaited: the request's answer does not wait for the push
        else
            Log::i(QStringLiteral("跳过好友申请推送: userID=") + userID + QStringLiteral(", relationType=") +
                   relationText(relation));
        co_return true;
    } catch (const std::exception& e) {
        storage.removePendingFriendGreeting(userID);
        Log::e(QStringLiteral("好友申请异常: ") + errorText(e));
        co_return false;
    }
}

// Has no try block: an exception travels to applyApplication, whose catch drops the greeting and
// answers false. A single-type delete takes the user off the own list, which is the one-way entry
// to be cleared.
QCoro::Task<bool> FriendshipManager::deleteOneWayFriendBeforeApply(QString userID) {
    QStringList ids;
    ids.append(userID);
    const SdkResult<QList<SdkFriendOperationResult>> result =
        co_await imSdk().friendship().deleteFromFriendList(ids, SDK_FRIEND_TYPE_SINGLE);
    // Starts from the code of the whole call and lets the user's own failure override it. With an
    // overall code of 0 and an entry for this user with code 7, code becomes 7 and the answer is
    // false; with no failed entry it stays 0 and the answer is true.
    int code = result.code;
    QString desc = result.desc;
    if (result.ok() && result.data) {
        if (const auto failed = failedFor(*result.data, userID)) {
            code = failed->resultCode;
            desc = failed->resultInfo;
        }
    }
    if (code != 0) {
        Log::e(QStringLiteral("重新发送好友申请前清理单向好友关系失败: userID=") + userID + QStringLiteral(", code=") +
               number(code) + QStringLiteral(", desc=") + desc);
        co_return false;
    }
    Log::i(QStringLiteral("重新发送好友申请前已清理单向好友关系: ") + userID);
    co_return true;
}

// Every outcome ends in the log, since applyApplication does not wait for it and the request has
// already succeeded by then. Without an own user id or an installed sender there is nothing to
// send, and it stops with a warning.
QCoro::Task<> FriendshipManager::sendFriendRequestPush(QString toUserID) {
    try {
        const QString ownUserID = UserStorage::instance().getCurrentUserId().value_or(QString());
        if (ownUserID.isEmpty()) {
            Log::w(QStringLiteral("好友申请推送缺少当前用户ID，跳过: toUserId=") + toUserID);
            co_return;
        }
        // A copy, not a reference: this coroutine suspends twice below, and the copy keeps the
        // callable and its captures alive even if setFriendRequestPushSender replaces the shared
        // one meanwhile.
        const FriendRequestPushSender send = pushSender();
        if (!send) {
            Log::w(QStringLiteral("好友申请推送未接入，跳过: toUserId=") + toUserID);
            co_return;
        }
        const QString name = co_await resolveCurrentUserDisplayName(ownUserID);
        const FriendRequestPushResult result = co_await send(name, ownUserID, toUserID);
        // Three outcomes are kept apart: an error from the REST client, a push the server
        // accepted, and an answer without an error that was not accepted. The error is read only
        // in the first branch, where ok() has shown that it is present.
        if (!result.ok())
            Log::e(QStringLiteral("好友申请推送发送异常: toUserId=") + toUserID + QStringLiteral(", error=") +
                   result.error->message);
        else if (result.accepted)
            Log::i(QStringLiteral("好友申请推送发送成功: toUserId=") + toUserID);
        else
            Log::w(QStringLiteral("好友申请推送接口返回失败: toUserId=") + toUserID);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("好友申请推送发送异常: toUserId=") + toUserID + QStringLiteral(", error=") +
               errorText(e));
    }
}

// Tries the nickname stored on the device, then the SDK profile, then falls back to the id. Blank
// nicknames are passed over at both steps, so with the non-empty id that sendFriendRequestPush
// ensures, the name is not empty. Exceptions are left to that caller.
QCoro::Task<QString> FriendshipManager::resolveCurrentUserDisplayName(QString ownUserID) {
    const std::optional<UserInfo> stored = UserStorage::instance().getUserInfo();
    if (stored && !stored->nickname.trimmed().isEmpty()) co_return stored->nickname.trimmed();
    QStringList ids;
    ids.append(ownUserID);
    const SdkResult<QList<SdkUserFullInfo>> profiles = co_await imSdk().base().getUsersInfo(ids);
    if (!profiles.ok()) {
        // Not fatal: the code goes on to the id as the name.
        Log::w(QStringLiteral("获取当前用户昵称失败: ") + profiles.desc);
    } else if (profiles.data && !profiles.data->isEmpty()) {
        const QString nickname = profiles.data->first().nickName.trimmed();
        if (!nickname.isEmpty()) co_return nickname;
    }
    co_return ownUserID;
}

QCoro::Task<bool> FriendshipManager::deleteFriend(QString userID) {
    try {
        QStringList ids;
        ids.append(userID);
        const SdkResult<QList<SdkFriendOperationResult>> result =
            co_await imSdk().friendship().deleteFromFriendList(ids, SDK_FRIEND_TYPE_SINGLE);
        if (!result.ok()) {
            Log::e(QStringLiteral("删除好友失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("删除好友成功: ") + userID);
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("删除好友失败: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> FriendshipManager::setFriendRemark(QString remark, QString userID) {
    try {
        // The remark is kept in two forms: the short one goes into the SDK's own remark field, the
        // full one into the friend's custom info under kCustomRemarkKey. Both travel in one patch,
        // so one call updates them together.
        const QString fullRemark = FriendRemarkUtil::normalizeFullRemark(remark);
        const QString shortRemark = FriendRemarkUtil::toShortRemark(fullRemark);
        SdkFriendInfoPatch patch;
        patch.userID = userID;
        patch.friendRemark = shortRemark;
        patch.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey,
                                      FriendRemarkUtil::normalizeFullRemark(fullRemark));
        const SdkCode result = co_await imSdk().friendship().setFriendInfo(patch);
        if (!result.ok()) {
            Log::e(QStringLiteral("设置好友备注失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("设置好友备注成功: ") + userID + QStringLiteral(" -> ") + shortRemark);
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("设置好友备注失败: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> FriendshipManager::checkFriendship(QString userID, bool both) {
    try {
        const std::optional<int> relation = co_await getFriendRelationType(userID, both);
        // A failed check holds nothing and therefore compares unequal, which gives false. With
        // relation 1 the answer is true for both=false and false for both=true, where relation 3
        // is required.
        co_return relation == (both ? SDK_FRIEND_RELATION_TYPE_BOTH_WAY : SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("检查好友关系失败: ") + errorText(e));
        co_return false;
    }
}

// The flag selects the kind of check the SDK makes, so a result has to be read together with the
// flag that was passed. Nothing stands for a refused call, an exception or an empty answer.
QCoro::Task<std::optional<int>> FriendshipManager::getFriendRelationType(QString userID, bool both) {
    try {
        QStringList ids;
        ids.append(userID);
        const SdkResult<QList<SdkFriendCheckResult>> result = co_await imSdk().friendship().checkFriend(
            ids, both ? SDK_FRIEND_TYPE_BOTH : SDK_FRIEND_TYPE_SINGLE);
        if (!result.ok()) {
            Log::e(QStringLiteral("检查好友关系失败: ") + result.desc);
            co_return std::nullopt;
        }
        if (!result.data || result.data->isEmpty()) co_return std::nullopt;
        // One id was asked about, so the first entry is the answer.
        co_return result.data->first().resultType;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("检查好友关系异常: ") + errorText(e));
        co_return std::nullopt;
    }
}

// An empty set and nothing mean different things: the set says that none of the ids is a two-way
// friend, nothing says that the check failed. Ids that are all blank give the empty set without an
// SDK call.
QCoro::Task<std::optional<QSet<QString>>> FriendshipManager::getBidirectionalFriendUserIDs(QStringList userIDs) {
    const QStringList ids = normalizeUserIDs(userIDs);
    if (ids.isEmpty()) co_return QSet<QString>{};
    try {
        const SdkResult<QList<SdkFriendCheckResult>> result =
            co_await imSdk().friendship().checkFriend(ids, SDK_FRIEND_TYPE_BOTH);
        if (!result.ok()) {
            Log::e(QStringLiteral("批量检查双向好友关系失败: ") + result.desc);
            co_return std::nullopt;
        }
        QSet<QString> both;
        for (const SdkFriendCheckResult& r : result.data.value_or(QList<SdkFriendCheckResult>{}))
            if (!r.userID.isEmpty() && r.resultType == SDK_FRIEND_RELATION_TYPE_BOTH_WAY) both.insert(r.userID);
        co_return both;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("批量检查双向好友关系异常: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<BidirectionalFriendFilter>> FriendshipManager::filterBidirectionalFriendUserIDs(
    QStringList userIDs) {
    // Cleaned here as well as in the call below, because the loop and the count must work on the
    // same distinct ids that were checked.
    const QStringList ids = normalizeUserIDs(userIDs);
    const std::optional<QSet<QString>> both = co_await getBidirectionalFriendUserIDs(ids);
    if (!both) co_return std::nullopt;
    BidirectionalFriendFilter filter;
    // Walks the ids and not the set, because a QSet has no order and the result must follow the
    // selection.
    for (const QString& id : ids)
        if (both->contains(id)) filter.validUserIDs.append(id);
    // For a selection a, b, a, c the cleaned ids are a, b, c; if the set holds a and c, two are
    // valid and the count is 3 - 2 = 1. The repeated a is not counted as skipped.
    filter.skippedCount = static_cast<int>(ids.size() - filter.validUserIDs.size());
    co_return filter;
}

// Asks for the friend record first, since it also carries the remark and custom info. The plain
// profile is fetched when that call brings no data.
QCoro::Task<std::optional<Contact>> FriendshipManager::getUserInfo(QString userID) {
    try {
        QStringList ids;
        ids.append(userID);
        const SdkResult<QList<SdkFriendInfoResult>> friends = co_await imSdk().friendship().getFriendsInfo(ids);
        if (friends.hasData()) {
            // An answer that holds an empty list ends the search here; the profile lookup below is
            // for a call without data.
            if (friends.data->isEmpty()) co_return std::nullopt;
            const SdkFriendInfo& info = friends.data->first().friendInfo;
            Contact c = contactFromProfile(info.userProfile);
            c.remark = info.friendRemark;
            c.friendCustomInfo = info.friendCustomInfo;
            co_return c;
        }
        const SdkResult<QList<SdkUserFullInfo>> profiles = co_await imSdk().base().getUsersInfo(ids);
        if (!profiles.hasData() || profiles.data->isEmpty()) co_return std::nullopt;
        co_return contactFromProfile(profiles.data->first());
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取用户信息失败: ") + errorText(e));
        co_return std::nullopt;
    }
}

// An empty list is a valid answer, a blacklist with nobody on it, so failure has to be nothing.
// syncBlacklistToLocal relies on this difference.
QCoro::Task<std::optional<QStringList>> FriendshipManager::fetchBlacklistFromRemote() {
    try {
        const SdkResult<QList<SdkFriendInfo>> result = co_await imSdk().friendship().getBlackList();
        if (!result.ok()) {
            Log::e(QStringLiteral("获取黑名单失败: ") + result.desc);
            co_return std::nullopt;
        }
        QStringList ids;
        for (const SdkFriendInfo& info : result.data.value_or(QList<SdkFriendInfo>{})) ids.append(info.userID);
        co_return ids;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取黑名单异常: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QStringList>> FriendshipManager::syncBlacklistToLocal() {
    const std::optional<QStringList> remote = co_await fetchBlacklistFromRemote();
    // Stops before writing, so a failed fetch leaves the stored list as it was instead of emptying
    // it.
    if (!remote) co_return std::nullopt;
    // A failed write is logged, yet the fetched list is still answered, as it is what the service
    // holds.
    if (UserStorage::instance().setBlockedUsers(*remote))
        Log::i(QStringLiteral("同步黑名单到本地成功: ") + number(remote->size()) + QStringLiteral(" 个"));
    else
        Log::e(QStringLiteral("同步黑名单到本地失败"));
    co_return remote;
}

QCoro::Task<bool> FriendshipManager::addToBlacklist(QStringList userIDs) {
    try {
        const SdkResult<QList<SdkFriendOperationResult>> result = co_await imSdk().friendship().addToBlackList(userIDs);
        if (!result.ok()) {
            Log::e(QStringLiteral("添加黑名单失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("添加黑名单成功: ") + userIDs.join(QLatin1Char(',')));
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("添加黑名单异常: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> FriendshipManager::removeFromBlacklist(QStringList userIDs) {
    try {
        const SdkResult<QList<SdkFriendOperationResult>> result =
            co_await imSdk().friendship().deleteFromBlackList(userIDs);
        if (!result.ok()) {
            Log::e(QStringLiteral("移除黑名单失败: ") + result.desc);
            co_return false;
        }
        Log::i(QStringLiteral("移除黑名单成功: ") + userIDs.join(QLatin1Char(',')));
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("移除黑名单异常: ") + errorText(e));
        co_return false;
    }
}

// Replaces the current listener rather than adding a second one, as registerListener keeps a
// single slot.
void FriendshipManager::addFriendListener(SdkFriendshipListener* listener) { registerListener(listener); }

// Registers a listener that ignores its calls in place of the real one, which may be destroyed
// afterwards as far as this slot is concerned. The silent one is static because its pointer stays
// registered after this function returns; the next addFriendListener takes it off like any other.
void FriendshipManager::removeFriendListener() {
    static SilentFriendshipListener silent;
    registerListener(&silent);
}

}  // namespace velora
