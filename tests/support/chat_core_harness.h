#pragma once

// Helpers for tests that run the chat-service core in process. Header-only:
// only test binaries that link velora_chat_core include it.
#include "core/config/app_config.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "devserver/core/sql.h"
#include "statement_check.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace velora::test {

// Runs the event loop until nothing queued is left to deliver.
inline void drainEvents() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Forgets the device-local SDK stores of earlier tests in this process.
inline void clearLocalChatStores() {
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_sdk"))
        .removeRecursively();
}

// Fails the running test, and every later one, in which a chat core of
// this process logs a failed statement.
inline void checkCoreStatements() { watchInProcessStatementFailures(&devserver::Sql::failedStatements); }

// A chat core on an in-memory database, or nullptr when it does not open.
inline std::unique_ptr<devserver::ChatCore> openTestCore(qint64 appID, const QByteArray& secret) {
    checkCoreStatements();
    devserver::CoreConfig config;
    config.appID = appID;
    config.secret = secret;
    config.mediaBaseUrl = QStringLiteral("http://127.0.0.1:18481/chat-media");
    auto core = std::make_unique<devserver::ChatCore>(config);
    if (!core->open()) return nullptr;
    return core;
}

// Seeds alice, bob, carol, dave and erin (nicknames capitalised, no picture);
// alice is friends with bob and carol.
inline void seedAliceAndFriends(devserver::ChatCore& core) {
    devserver::UserStore users(core);
    for (const auto& [id, nick] :
         {std::pair{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}, {"dave", "Dave"}, {"erin", "Erin"}})
        ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(nick), QString(), {}, 0, {}}));
    devserver::FriendStore friends(core);
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("carol")));
}

// Signs `sdk` in as `userID` with a signature of `core`.
inline SdkCode signInAs(ChatSdk& sdk, devserver::ChatCore& core, const QString& userID) {
    const SdkCode login = run(sdk.base().login(userID, core.issueUserSig(userID, 86400)));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    return login;
}

// An SDK linked to `core` in process, initialised and signed in as `userID`.
inline std::unique_ptr<ChatSdk> signedInSdk(devserver::ChatCore& core, qint64 appID, const QString& userID) {
    devserver::ChatCore* linked = &core;
    auto sdk = std::make_unique<ChatSdk>([linked]() -> std::unique_ptr<SdkTransport> {
        return std::make_unique<devserver::InProcessTransport>(*linked);
    });
    const SdkCode init = run(sdk->base().initSdk(appID, SDK_LOG_NONE, nullptr));
    EXPECT_EQ(init.code, 0);
    signInAs(*sdk, core, userID);
    return sdk;
}

// A chat core on the configured chat application id, with no local SDK
// stores left from earlier tests, seeded by seedAliceAndFriends, and alice
// the stored signed-in user; nullptr (with a failure) when that fails.
inline std::unique_ptr<devserver::ChatCore> openAliceCore() {
    clearLocalChatStores();
    auto core = openTestCore(AppConfig::instance().chatAppId, QByteArrayLiteral("test-secret-0123456789abcdef"));
    EXPECT_TRUE(core);
    if (!core) return nullptr;
    seedAliceAndFriends(*core);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    UserStorage::instance().init();
    const bool saved = UserStorage::instance().saveLoginInfo(
        LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")});
    EXPECT_TRUE(saved);
    return saved ? std::move(core) : nullptr;
}

}  // namespace velora::test
