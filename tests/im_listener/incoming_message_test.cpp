/*
 * Follows messages from bob's sending to what alice's listener makes of them: added as read or
 * unread, dropped, announced with or without a banner, or changed later by a receipt, revoke or
 * modification. Most are sent through bob's SDK on the same core, while those needing a special
 * stamp or flag are handed straight to manager_. The result depends on state set beforehand,
 * namely the open conversation, the window's focus, the receive option and the clock, and that
 * state lasts until changed. outcome() sums up and then clears what was recorded, so each check
 * covers only the messages since the one before.
 */
#include "listener_fixture.h"

#include "im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "devserver/core/friend_service.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/pending_file_upload.h"
#include "test_util.h"

namespace velora::test {
namespace {

class IncomingMessageTest : public ListenerFixture {
protected:
    void SetUp() override {
        ListenerFixture::SetUp();
        startAlice();
        bob_ = signIn(QStringLiteral("bob"));
        clock_->advance(Clock::Ms(1000));  // past the second the sync ended in
    }
    void TearDown() override {
        // Bob's SDK is a member of this class and would otherwise be destroyed only after the base
        // TearDown, so it is released while the base fixture is still whole.
        bob_.reset();
        ListenerFixture::TearDown();
    }

    // What became of the messages since the last look: how they were added
    // to the chat states and how they were notified.
    QString outcome() {
        // Undelivered messages would be missing from the summary, so the queue is emptied first. A
        // message added to an unopened chat with a banner reads "unread, banner Bob|four|c2c_bob";
        // one that reached neither the chat nor the user reads "dropped, silent".
        drain();
        QStringList parts;
        for (const QString& line : calls(QStringLiteral("addMessage(")))
            parts << (line.endsWith(QLatin1String("markRead=true)")) ? QStringLiteral("read")
                                                                     : QStringLiteral("unread"));
        if (parts.isEmpty()) parts << QStringLiteral("dropped");
        for (const auto& shown : ui_.shown)
            parts << (shown.banner ? QStringLiteral("banner ") : QStringLiteral("quiet ")) + shown.title +
                         QLatin1Char('|') + shown.body + QLatin1Char('|') + shown.payload;
        if (ui_.shown.isEmpty()) parts << QStringLiteral("silent");
        // Both records are cleared together, otherwise the next outcome would repeat these
        // messages.
        log_.clear();
        ui_.shown.clear();
        return parts.join(QStringLiteral(", "));
    }

    // Sets alice's option for messages from bob. The tests use 0 for ordinary delivery, 2 for
    // muted and 3 for mentions only; the option stays until it is set again.
    void setReceiveOpt(int opt) {
        const QStringList peers{QStringLiteral("bob")};
        ASSERT_EQ(run(alice_->messages().setC2CReceiveMessageOpt(peers, opt)).code, 0);
    }

    std::unique_ptr<ChatSdk> bob_;
};

// The rows share one manager and run in order, each changing only part of the state left by the
// one before. Being read depends on the open conversation alone, and the banner on the window's
// focus as well.
TEST_F(IncomingMessageTest, NotificationFilterTable) {
    const QString alice = QStringLiteral("alice");
    log_.clear();

    holders_->openConversation = QStringLiteral("c2c_bob");
    ui_.focused = true;
    sendText(*bob_, alice, QStringLiteral("one"));
    EXPECT_EQ(outcome(), QStringLiteral("read, quiet Bob|one|c2c_bob")) << "open chat, window focused";

    ui_.focused = false;
    sendText(*bob_, alice, QStringLiteral("two"));
    EXPECT_EQ(outcome(), QStringLiteral("read, banner Bob|two|c2c_bob")) << "open chat, window not focused";

    // An unknown focus counts as focused: the message is marked read and no banner is raised, as
    // in the first row.
    ui_.focused = std::nullopt;
    sendText(*bob_, alice, QStringLiteral("three"));
    EXPECT_EQ(outcome(), QStringLiteral("read, quiet Bob|three|c2c_bob")) << "focus unreadable";

    holders_->openConversation = QStringLiteral("c2c_carol");
    ui_.focused = true;
    sendText(*bob_, alice, QStringLiteral("four"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, banner Bob|four|c2c_bob")) << "another chat open";

    // With no chat open, the rows that follow cannot be silent because of the open conversation.
    holders_->openConversation.clear();
    setReceiveOpt(2);
    sendText(*bob_, alice, QStringLiteral("five"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, silent")) << "muted";
    setReceiveOpt(3);
    sendText(*bob_, alice, QStringLiteral("six"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, silent")) << "mentions only, no mention";
    // Back to ordinary delivery, so that the rows below are not silent merely because bob is
    // muted.
    setReceiveOpt(0);

    // Stamped with the current time, so its age cannot be what keeps it silent; only the isSelf
    // mark can.
    SdkMessage own = incomingText(QStringLiteral("own-1"), QStringLiteral("mine"), clock_->nowSecs());
    own.isSelf = true;
    manager_->onRecvNewMessage(own);
    EXPECT_EQ(outcome(), QStringLiteral("unread, silent")) << "own message";

    const devserver::ShadowPush push{QStringLiteral("好友申请"), QStringLiteral("Dave请求添加你为好友"),
                                     QStringLiteral(R"({"type":"FRIEND_REQUEST","route":"/friend_requests"})")};
    // The core delivers this text with push data attached. The copy is dropped because the request
    // is announced through its own event, and the ordinary message with the same words below shows
    // that the text alone is not what decides.
    ASSERT_TRUE(devserver::deliverOnlineShadowMessage(*core_, QStringLiteral("bob"), alice,
                                                      QStringLiteral("Bob请求添加你为好友"), push));
    EXPECT_EQ(outcome(), QStringLiteral("dropped, silent")) << "friend-request push copy";
    sendText(*bob_, alice, QStringLiteral("Bob请求添加你为好友"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, banner Bob|Bob请求添加你为好友|c2c_bob")) << "same text, ordinary";

    sendCustom(*bob_, alice, QStringLiteral(R"({"type":"call_heartbeat","callId":"c1"})"), {}, true);
    EXPECT_EQ(outcome(), QStringLiteral("dropped, silent")) << "call heartbeat";
    // The data says nothing here, so the description alone identifies the call signal, and the
    // blanks around it are ignored.
    sendCustom(*bob_, alice, QStringLiteral("{}"), QStringLiteral(" call_heartbeat "), true);
    EXPECT_EQ(outcome(), QStringLiteral("dropped, silent")) << "call heartbeat by description";
    sendCustom(*bob_, alice, QStringLiteral(R"({"type":"call_force_close","callId":"c1"})"));
    EXPECT_EQ(outcome(), QStringLiteral("dropped, silent")) << "call force-close";
    // The closing brace is missing, so no type can be read. The message is then treated as an
    // ordinary custom one and announced, not silently dropped.
    sendCustom(*bob_, alice, QStringLiteral(R"({"type":"call_force_close")"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, banner Bob|[自定义消息]|c2c_bob")) << "undecodable data is no call";
}

// Messages that arrive during a sync, or are stamped before its end, are added to the chat without
// a notification. The end of the sync sets the start second, and the boundary is inclusive: a
// stamp equal to it is live, one second less is old.
TEST_F(IncomingMessageTest, SyncWindowAndCatchUpMessagesStaySilent) {
    const QString alice = QStringLiteral("alice");
    log_.clear();
    manager_->onConnectSuccess();  // a reconnect: the sync runs again
    // Two seconds pass without a notice that the sync is over, so the window is still open when
    // the message arrives.
    clock_->advance(Clock::Ms(2000));
    sendText(*bob_, alice, QStringLiteral("during sync"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, silent")) << "while syncing";

    // Signed in again: the service's sync notice ends the window.
    ASSERT_EQ(run(alice_->base().logout()).code, 0);
    ASSERT_EQ(run(alice_->base().login(alice, core_->issueUserSig(alice, 600))).code, 0);
    drain();
    ASSERT_FALSE(manager_->isSyncing());
    // The clock has not moved since the login, so the start second is the current one, as the next
    // two messages need.
    ASSERT_EQ(manager_->notificationStartTimestamp(), clock_->nowSecs());
    log_.clear();
    sendText(*bob_, alice, QStringLiteral("same second"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, banner Bob|same second|c2c_bob")) << "live in the start second";

    manager_->onRecvNewMessage(incomingText(QStringLiteral("old"), QStringLiteral("older"), clock_->nowSecs() - 1));
    EXPECT_EQ(outcome(), QStringLiteral("unread, silent")) << "stamped before the start";

    // A stamp of 0 is no time at all; it is not compared with the start, or the message would be
    // taken for a very old one.
    manager_->onRecvNewMessage(incomingText(QStringLiteral("nots"), QStringLiteral("no stamp"), 0));
    EXPECT_EQ(outcome(), QStringLiteral("unread, banner Bob|no stamp|c2c_bob")) << "without a timestamp";

    clock_->advance(Clock::Ms(1000));
    sendText(*bob_, alice, QStringLiteral("live"));
    EXPECT_EQ(outcome(), QStringLiteral("unread, banner Bob|live|c2c_bob")) << "a second later";
}

// Three messages leave one mark. The first mentions alice while no chat is open; the second
// mentions only carol; the third mentions alice in the chat that is already open, where no mark is
// needed.
TEST_F(IncomingMessageTest, CustomMentionMarksOnlyAConversationThatIsNotOpen) {
    const QString alice = QStringLiteral("alice");
    const QString mention =
        QStringLiteral(R"({"type":"richText","pieces":[{"type":"text","text":"@Alice"}],"atUserList":["alice"]})");
    const QString other =
        QStringLiteral(R"({"type":"richText","pieces":[{"type":"text","text":"@Carol"}],"atUserList":["carol"]})");
    sendCustom(*bob_, alice, mention);
    sendCustom(*bob_, alice, other);
    holders_->openConversation = QStringLiteral("c2c_bob");
    sendCustom(*bob_, alice, mention);
    EXPECT_EQ(calls(QStringLiteral("markLocalAt")), QStringList{QStringLiteral("markLocalAt(c2c_bob)")});
}

TEST_F(IncomingMessageTest, ReceiptsReachOnlyLoadedMessages) {
    const SdkMessage loaded = [&] {
        const auto created = run(alice_->messages().createTextMessage(QStringLiteral("read me")));
        const auto sent = run(alice_->messages().sendMessage(*created.data, QStringLiteral("bob"), {},
                                                             SDK_PRIORITY_DEFAULT, false, std::nullopt, true));
        return *sent.data;
    }();
    const SdkMessage unknown = [&] {
        const auto created = run(alice_->messages().createTextMessage(QStringLiteral("not loaded")));
        const auto sent = run(alice_->messages().sendMessage(*created.data, QStringLiteral("bob"), {},
                                                             SDK_PRIORITY_DEFAULT, false, std::nullopt, true));
        return *sent.data;
    }();
    // Both messages were sent in the same way, so the holder's list of loaded IDs is the only
    // thing that sets them apart.
    holders_->loadedMessageIds = {loaded.msgID};
    const QStringList ids{loaded.msgID, unknown.msgID};
    ASSERT_EQ(run(bob_->messages().sendMessageReadReceipts(ids)).code, 0);
    drain();
    // Bob's receipt names both messages, yet one update is made: the ID that is not loaded is
    // passed over without disturbing the other.
    EXPECT_EQ(calls(QStringLiteral("updateMessageReadCounts")),
              QStringList{QStringLiteral("updateMessageReadCounts(c2c_bob,%1,true,1,0)").arg(loaded.msgID)});
}

TEST_F(IncomingMessageTest, RevokesAndModificationsReachTheChatState) {
    const SdkMessage text = sendText(*bob_, QStringLiteral("alice"), QStringLiteral("oops"));
    const SdkMessage custom =
        sendCustom(*bob_, QStringLiteral("alice"), QStringLiteral(R"({"type":"file","uploading":true})"));
    log_.clear();

    ASSERT_EQ(run(bob_->messages().revokeMessage(text.msgID)).code, 0);
    drain();
    manager_->onRecvMessageRevoked(text.msgID);  // reported twice: applied twice, alike
    // An ID that cannot be found must lead to no status change, so the count below stays at two.
    manager_->onRecvMessageRevoked(QStringLiteral("no-such-message"));
    drain();
    const QString revoked = QStringLiteral("updateMessageStatus(c2c_bob,%1,status=5,revoker=bob)").arg(text.msgID);
    EXPECT_EQ(calls(QStringLiteral("updateMessageStatus")), (QStringList{revoked, revoked}));

    log_.clear();
    SdkMessage changed = custom;
    // Turns the placeholder into a finished file: the uploading mark is gone and an address has
    // taken its place.
    changed.customElem->data = QStringLiteral(R"({"type":"file","fileUrl":"http://127.0.0.1/f"})");
    ASSERT_EQ(run(bob_->messages().modifyMessage(changed)).code, 0);
    drain();
    // The calls are gathered by name, so this list shows that each was made once but not the order
    // in which they were made.
    QStringList modified =
        calls(QStringLiteral("fix")) + calls(QStringLiteral("clear")) + calls(QStringLiteral("update"));
    // Also begins with "update" but has nothing to do with the changed message, so it is taken out
    // before comparing.
    modified.removeAll(QStringLiteral("updateUnreadCount"));
    EXPECT_EQ(modified, (QStringList{QStringLiteral("fixPlaceholderMessageStatus(c2c_bob,%1)").arg(custom.msgID),
                                     QStringLiteral("clearUploadProgress(c2c_bob,%1)").arg(custom.msgID),
                                     QStringLiteral("updateMessageStatus(c2c_bob,%1,newMsg=%1)").arg(custom.msgID)}));
}

// The service tells a revoke once: when the link goes while its message is
// looked up, the revoke waits for the link and is applied once it is back.
TEST_F(IncomingMessageTest, ARevokeWhoseLookUpLostTheLinkReachesTheChatOnceTheLinkIsBack) {
    const SdkMessage text = sendText(*bob_, QStringLiteral("alice"), QStringLiteral("oops"));
    log_.clear();
    // The link goes down at this request, which is the one the manager uses to look up the revoked
    // message.
    link_->cutAt = QStringLiteral("message.find");
    ASSERT_EQ(run(bob_->messages().revokeMessage(text.msgID)).code, 0);
    drain();
    // Makes sure the cut took place; without it, the check that nothing is applied yet would say
    // nothing about a lost look-up.
    ASSERT_TRUE(link_->down) << "the revoke was not looked up";
    // Three retry intervals go by with the link down: the attempts must fail without giving up the
    // pending revoke.
    clock_->advance(Clock::Ms(IMListenerManager::kRevokeLookupRetryMs * 3));  // tries while the link is down
    drain();
    EXPECT_TRUE(calls(QStringLiteral("updateMessageStatus")).isEmpty());

    link_->down = false;
    // Up to 60 steps of 500 ms, 30 seconds of test time, give the link and the retry room to
    // recover; the loop ends at the first status change, so no exact moment is assumed.
    for (int i = 0; i < 60 && calls(QStringLiteral("updateMessageStatus")).isEmpty(); ++i) {
        clock_->advance(Clock::Ms(500));
        drain();
    }
    // Two more intervals would bring out a retry left running, which the comparison below would
    // see as a second status change.
    clock_->advance(Clock::Ms(IMListenerManager::kRevokeLookupRetryMs * 2));
    drain();
    EXPECT_EQ(calls(QStringLiteral("updateMessageStatus")),
              QStringList{QStringLiteral("updateMessageStatus(c2c_bob,%1,status=5,revoker=bob)").arg(text.msgID)});
}

// Uploads left in storage cannot be finished any more, so their messages are marked as failed and
// the records removed. The test overlaps two passes and adds a record in the middle, to show that
// a pass handles just the records present when it began.
TEST_F(IncomingMessageTest, LeftoverUploadsAreMarkedFailedOnceAndForgotten) {
    QStringList ids;
    for (const QString& name : {QStringLiteral("a.pdf"), QStringLiteral("b.zip")}) {
        const auto created = run(alice_->messages().createCustomMessage(
            QStringLiteral(R"({"type":"file","fileName":"%1","uploading":true})").arg(name)));
        const auto sent = run(alice_->messages().sendMessage(*created.data, QStringLiteral("bob"), {}));
        ASSERT_TRUE(sent.hasData());
        ids << sent.data->msgID;
        PendingFileUpload upload{sent.data->msgID, QStringLiteral("c2c_bob"), name, QStringLiteral("/tmp/") + name, 10,
                                 clock_->nowMs()};
        ASSERT_TRUE(UserStorage::instance().savePendingFileUpload(upload.toJson().toJsonObject()));
    }
    // The coroutine starts at the call and runs up to its first wait, so it is already under way,
    // though not finished, when the second call is made.
    QCoro::Task<> first = manager_->retryPendingFileUploads();
    run(manager_->retryPendingFileUploads());  // returns at once while the first one runs
    // Both records are still there: the second call handled nothing, and the first has not got as
    // far as removing them.
    EXPECT_EQ(UserStorage::instance().getPendingFileUploads().size(), 2);
    // An upload of this run, recorded while the marks are under way, is not one of them.
    const PendingFileUpload fresh{QStringLiteral("fresh-upload"), QStringLiteral("c2c_bob"), QStringLiteral("c.png"),
                                  QStringLiteral("/tmp/c.png"), 10, clock_->nowMs()};
    ASSERT_TRUE(UserStorage::instance().savePendingFileUpload(fresh.toJson().toJsonObject()));
    // A task can only be moved, not copied; running it here lets the first pass finish.
    run(std::move(first));
    const QList<QJsonObject> left = UserStorage::instance().getPendingFileUploads();
    // The two old records are gone and the fresh one is kept, so the pass does not simply empty
    // the storage at its end.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().value(QStringLiteral("id")).toString(), fresh.id);

    const auto found = run(alice_->messages().findMessages(ids));
    ASSERT_TRUE(found.hasData());
    ASSERT_EQ(found.data->size(), 2);
    for (const SdkMessage& m : *found.data) {
        // The failure is recorded twice, in the message's local number and as a "failed" entry in
        // its custom data, and both must be set.
        EXPECT_EQ(m.localCustomInt, -999999) << m.msgID.toStdString();
        EXPECT_TRUE(decodeJsonObject(m.customElem->data)->value(QStringLiteral("failed")).toBool());
    }
    drain();
    // Marking changes messages that already exist, so none may be added to a chat as if it were
    // new.
    EXPECT_EQ(calls(QStringLiteral("addMessage")).size(), 0);
}

}  // namespace
}  // namespace velora::test
