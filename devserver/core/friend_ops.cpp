// Friendship: friend lists, friend requests and the blacklist. The remark a
// viewer gave a sender or peer shows in their messages and conversations.
#include "devserver/core/blacklist_store.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_area.h"
#include "devserver/core/friend_store.h"

namespace velora::devserver {

// The tables come first because the operations and decorators below read them. On the first
// failure it returns false with nothing registered.
bool registerFriendArea(ChatCore& core) {
    if (!FriendStore::createTables(core) || !FriendApplicationStore::createTables(core) ||
        !BlacklistStore::createTables(core))
        return false;
    addFriendListOps(core.ops());
    addFriendApplicationOps(core.ops());
    addBlacklistOps(core.ops());
    // Decorates the copy shown to one viewer, so the same message can carry different remarks for
    // different users. An empty remark is inserted too.
    core.hooks().messageDecorators.push_back([&core](const QString& viewer, QJsonObject& message) {
        const QString sender = message.value(QLatin1String("sender")).toString();
        if (sender.isEmpty() || sender == viewer) return;
        message.insert(QStringLiteral("friendRemark"), FriendStore(core).remark(viewer, sender));
    });
    core.hooks().conversationDecorators.push_back([&core](const QString& owner, QJsonObject& conversation) {
        const QString peer = conversation.value(QLatin1String("userID")).toString();
        if (peer.isEmpty() || peer == owner) return;
        const QString remark = FriendStore(core).remark(owner, peer);
        // Here an empty remark must not be inserted, as it would blank the showName already there.
        // Conversations without a userID were left alone above.
        if (!remark.isEmpty()) conversation.insert(QStringLiteral("showName"), remark);
    });
    return true;
}

}  // namespace velora::devserver
