// History paging around an anchor, with timestamps that collide.
#include "chat_fixture.h"
#include "devserver/core/friend_store.h"
#include "test_util.h"

namespace velora::test {

namespace {
QStringList textsOf(const QList<SdkMessage>& list) {
    QStringList out;
    for (const auto& m : list) out.append(m.textElem ? m.textElem->text : QStringLiteral("#") + m.msgID);
    return out;
}
}  // namespace

class HistoryTest : public ChatFixture {
protected:
    // m1..m9 from alice and bob in turn; m2-m5 share one second, m7-m8 another.
    void SetUp() override {
        ChatFixture::SetUp();
        alice_ = signIn(QStringLiteral("alice"));
        bob_ = signIn(QStringLiteral("bob"));
        const int advanceBefore[] = {0, 1, 0, 0, 0, 1, 1, 0, 1};
        for (int i = 0; i < 9; ++i) {
            advanceSecs(advanceBefore[i]);
            TestClient& from = i % 2 ? *bob_ : *alice_;
            const auto r = sendText(from, i % 2 ? QStringLiteral("alice") : QStringLiteral("bob"),
                                    QStringLiteral("m%1").arg(i + 1));
            ASSERT_EQ(r.code, 0);
            ids_.append(r.data->msgID);
        }
    }
    SdkResult<QList<SdkMessage>> page(int count, int type, const QString& anchor) {
        return run(bob_->sdk->messages().getHistoryMessageList(count, type, QStringLiteral("alice"), {}, anchor));
    }

    std::unique_ptr<TestClient> alice_, bob_;
    QStringList ids_;
};

TEST_F(HistoryTest, OlderPagesGoBackFromTheAnchorAcrossCollidingSeconds) {
    auto first = page(3, SDK_GET_CLOUD_OLDER_MSG, {});
    ASSERT_TRUE(first.hasData());
    EXPECT_EQ(textsOf(*first.data), (QStringList{QStringLiteral("m9"), QStringLiteral("m8"), QStringLiteral("m7")}));
    // The anchor is excluded; m5..m2 share a second and come by sequence.
    auto second = page(3, SDK_GET_CLOUD_OLDER_MSG, ids_[6]);
    EXPECT_EQ(textsOf(*second.data), (QStringList{QStringLiteral("m6"), QStringLiteral("m5"), QStringLiteral("m4")}));
    auto third = page(3, SDK_GET_CLOUD_OLDER_MSG, ids_[3]);
    EXPECT_EQ(textsOf(*third.data), (QStringList{QStringLiteral("m3"), QStringLiteral("m2"), QStringLiteral("m1")}));
    auto last = page(3, SDK_GET_CLOUD_OLDER_MSG, ids_[0]);
    ASSERT_TRUE(last.hasData());
    EXPECT_TRUE(last.data->isEmpty());
    EXPECT_EQ(third.data->at(0).timestamp, third.data->at(1).timestamp);
}

TEST_F(HistoryTest, NewerPagesAnswerAscendingFromTheAnchor) {
    // From m2, inside the colliding second: m3, m4, m5 follow by sequence.
    auto r = page(3, SDK_GET_CLOUD_NEWER_MSG, ids_[1]);
    ASSERT_TRUE(r.hasData());
    EXPECT_EQ(textsOf(*r.data), (QStringList{QStringLiteral("m3"), QStringLiteral("m4"), QStringLiteral("m5")}));
    // The last of an answer is the next anchor (no sorting by the caller).
    r = page(3, SDK_GET_CLOUD_NEWER_MSG, r.data->last().msgID);
    EXPECT_EQ(textsOf(*r.data), (QStringList{QStringLiteral("m6"), QStringLiteral("m7"), QStringLiteral("m8")}));
    r = page(3, SDK_GET_CLOUD_NEWER_MSG, r.data->last().msgID);
    EXPECT_EQ(textsOf(*r.data), QStringList{QStringLiteral("m9")});
    // LOCAL types read the same history.
    r = page(2, SDK_GET_LOCAL_NEWER_MSG, ids_[6]);
    EXPECT_EQ(textsOf(*r.data), (QStringList{QStringLiteral("m8"), QStringLiteral("m9")}));
    // Without an anchor: the newest ones, oldest first.
    r = page(2, SDK_GET_CLOUD_NEWER_MSG, {});
    EXPECT_EQ(textsOf(*r.data), (QStringList{QStringLiteral("m8"), QStringLiteral("m9")}));
}

TEST_F(HistoryTest, AnchorsOutsideTheChatAreRefused) {
    auto carol = signIn(QStringLiteral("carol"));
    const auto other = sendText(*carol, QStringLiteral("alice"), QStringLiteral("elsewhere"));
    ASSERT_EQ(other.code, 0);
    // Bob cannot use (or learn the place of) a message of another chat.
    EXPECT_EQ(page(3, SDK_GET_CLOUD_OLDER_MSG, other.data->msgID).code, SDK_ERR_MESSAGE_NOT_FOUND);
    // Nor read a chat he is not part of: his own history with carol is empty.
    const auto r = run(bob_->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                   QStringLiteral("carol"), {}));
    ASSERT_TRUE(r.hasData());
    EXPECT_TRUE(r.data->isEmpty());
}

TEST_F(HistoryTest, MessagesThatNeverLeftTheDeviceAreMergedInPlace) {
    // A send of bob's refused while alice had dropped him, made in the second of m2..m5.
    devserver::FriendStore(*core_).remove(QStringLiteral("alice"), QStringLiteral("bob"));
    auto created = run(bob_->sdk->messages().createTextMessage(QStringLiteral("unsent")));
    created.data->timestamp = clock_->nowSecs() - 3;
    const auto failed = send(*bob_, QStringLiteral("alice"), *created.data);
    ASSERT_EQ(failed.code, SDK_ERR_NOT_IN_PEER_FRIEND_LIST);
    devserver::FriendStore(*core_).add(QStringLiteral("alice"), QStringLiteral("bob"));

    // Without a sequence it comes first within its second.
    const auto all = page(20, SDK_GET_CLOUD_OLDER_MSG, {});
    EXPECT_EQ(textsOf(*all.data), (QStringList{"m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2", "unsent", "m1"}));
    EXPECT_EQ(all.data->at(8).status, SDK_MSG_STATUS_SEND_FAIL);

    // Paging one at a time meets it exactly once, in order, both ways.
    QStringList older, newer;
    QString anchor;
    for (int guard = 0; guard < 15; ++guard) {
        const auto r = page(1, SDK_GET_CLOUD_OLDER_MSG, anchor);
        ASSERT_TRUE(r.hasData());
        if (r.data->isEmpty()) break;
        older += textsOf(*r.data);
        anchor = r.data->last().msgID;
    }
    EXPECT_EQ(older, (QStringList{"m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2", "unsent", "m1"}));
    anchor = ids_[0];
    for (int guard = 0; guard < 15; ++guard) {
        const auto r = page(1, SDK_GET_CLOUD_NEWER_MSG, anchor);
        ASSERT_TRUE(r.hasData());
        if (r.data->isEmpty()) break;
        newer += textsOf(*r.data);
        anchor = r.data->last().msgID;
    }
    EXPECT_EQ(newer, (QStringList{"unsent", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}));
    // Alice's history has no trace of it.
    const auto hers = run(alice_->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                        QStringLiteral("bob"), {}));
    EXPECT_EQ(hers.data->size(), 9);

    // Found by id on this device; deleting it removes it for good.
    const auto found = run(bob_->sdk->messages().findMessages({failed.data->msgID}));
    ASSERT_TRUE(found.hasData());
    ASSERT_EQ(found.data->size(), 1);
    EXPECT_EQ(found.data->at(0).status, SDK_MSG_STATUS_SEND_FAIL);
    ASSERT_EQ(run(bob_->sdk->messages().deleteMessages({failed.data->msgID})).code, 0);
    EXPECT_EQ(page(20, SDK_GET_CLOUD_OLDER_MSG, {}).data->size(), 9);
    EXPECT_EQ(run(bob_->sdk->messages().reSendMessage(failed.data->msgID)).code, SDK_ERR_MESSAGE_NOT_FOUND);
}

}  // namespace velora::test
