/*
 * Builds the friend and request events and sends each to a single user. Added and changed events
 * read the stores again when they are called, so the change must be saved first. Deleted events
 * carry just the ids they are given, as the rows may already be gone.
 */
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_area.h"
#include "devserver/core/friend_store.h"

namespace velora::devserver {

namespace {
void sendInfos(ChatCore& core, const QString& owner, const QStringList& others, const QString& event) {
    // The online check spares reading a record per friend for a user with no session to receive
    // them.
    if (others.isEmpty() || !core.isOnline(owner)) return;
    FriendStore friends(core);
    QJsonArray list;
    for (const auto& other : others) list.append(friends.infoJson(owner, other));
    core.sendEvent(owner, event, QJsonObject{{QStringLiteral("friendInfoList"), list}});
}

QJsonArray idArray(const QStringList& ids) {
    QJsonArray a;
    for (const auto& id : ids) a.append(id);
    return a;
}
}  // namespace

void FriendEvents::friendsAdded(ChatCore& core, const QString& owner, const QStringList& others) {
    sendInfos(core, owner, others, QStringLiteral("onFriendListAdded"));
}

void FriendEvents::friendsChanged(ChatCore& core, const QString& owner, const QStringList& others) {
    sendInfos(core, owner, others, QStringLiteral("onFriendInfoChanged"));
}

void FriendEvents::friendsDeleted(ChatCore& core, const QString& owner, const QStringList& others) {
    if (others.isEmpty()) return;
    // No online check here: the payload comes from the arguments alone, without a store lookup to
    // save.
    core.sendEvent(owner, QStringLiteral("onFriendListDeleted"), QJsonObject{{QStringLiteral("userIDList"), idArray(others)}});
}

void FriendEvents::applicationAdded(ChatCore& core, const QString& viewer, const QString& applicant,
                                    const QString& target) {
    FriendApplicationStore store(core);
    const auto row = store.find(applicant, target);
    // The request may have been settled or withdrawn by the time this runs; then there is nothing
    // to show and no event goes out.
    if (!row || !core.isOnline(viewer)) return;
    // The record is built for this viewer, so the same row needs a separate call for each side.
    core.sendEvent(viewer, QStringLiteral("onFriendApplicationListAdded"),
                   QJsonObject{{QStringLiteral("applicationList"), QJsonArray{store.toJson(*row, viewer)}}});
}

void FriendEvents::applicationsDeleted(ChatCore& core, const QString& viewer, const QStringList& others) {
    if (others.isEmpty()) return;
    core.sendEvent(viewer, QStringLiteral("onFriendApplicationListDeleted"),
                   QJsonObject{{QStringLiteral("userIDList"), idArray(others)}});
}

}  // namespace velora::devserver
