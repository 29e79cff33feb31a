/*
 * Builds an in-process chat world for each test and takes it down again. SetUp fills a fresh core
 * with users and friendships, stores a login, then signs alice in and makes her SDK the one the
 * managers use. An SDK from signIn reaches the core through a raw pointer, so the core has to
 * outlive it, and TearDown releases the two in that order.
 */
#include "im_fixture.h"

#include "chat_core_harness.h"

#include "im/im_managers/im_sdk.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "features/contacts/data/api/friendship_api.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace velora::test {

namespace {
// Handling one event can post another, so several rounds run; the fixed count keeps events that
// repost themselves from looping forever.
void drain() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
}  // namespace

void ImFixture::SetUp() {
    clearLocalChatStores();
    installFriendRequestPush();
    core_ = openTestCore(kAppID, QByteArrayLiteral("test-secret-0123456789abcdef"));
    ASSERT_TRUE(core_);
    devserver::UserStore users(*core_);
    for (const auto& [id, nick] : {std::pair{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}})
        ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(nick),
                                  QStringLiteral("http://127.0.0.1/face/") + QString::fromLatin1(id), {}, 0, {}}));
    devserver::FriendStore friends(*core_);
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("carol")));
    UserStorage::instance().init();
    ASSERT_TRUE(UserStorage::instance().saveLoginInfo(
        LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}));
    alice_ = signIn(QStringLiteral("alice"));
    setImSdkForTests(alice_.get());
}

void ImFixture::TearDown() {
    // The managers let go of alice's SDK before it is destroyed, so that they are not left with a
    // pointer to a dead object.
    setImSdkForTests(nullptr);
    drain();
    alice_.reset();
    core_.reset();
    drain();
    UserStorage::instance().removeLoginInfo();
}

std::unique_ptr<ChatSdk> ImFixture::signIn(const QString& userID) {
    devserver::ChatCore* core = core_.get();
    auto sdk = std::make_unique<ChatSdk>(
        [core]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*core); });
    const SdkCode init = run(sdk->base().initSdk(kAppID, SDK_LOG_NONE, nullptr));
    // EXPECT, since ASSERT returns without a value and cannot be used in a function that returns
    // one; a failed sign-in still hands the SDK back.
    EXPECT_EQ(init.code, 0);
    const SdkCode login = run(sdk->base().login(userID, core_->issueUserSig(userID, 86400)));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    return sdk;
}

void ImFixture::sendText(ChatSdk& from, const QString& to, const QString& text) {
    const auto created = run(from.messages().createTextMessage(text));
    // A failed ASSERT leaves only this function; the calling test goes on, marked as failed.
    ASSERT_TRUE(created.hasData());
    const auto sent = run(from.messages().sendMessage(*created.data, to, {}));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
}

}  // namespace velora::test
