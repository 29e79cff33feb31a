// The own profile's edits against velora-devserver, and against a canned
// server where the devserver cannot answer the way a case needs.
#include "api_fixture.h"
#include "notify_fakes.h"
#include "test_server.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/state/provider_container.h"
#include "shared/notifications/notification_util.h"

#include "../support/devserver_session.h"
#include "../support/test_util.h"

namespace velora {
namespace {

// Each fixture case registers an account through the dev server's control endpoint and logs it in
// through a real AuthNotifier, so the UserInfoNotifier read from the container starts with the
// nickname 旧名. A case then edits through that notifier and checks the returned Outcome, the
// notifier's state and two counters showing whether a reload and a contacts refresh followed. The
// counters are hooked up after login, so they hold only what the edit caused. The canned case at
// the end shares none of this and builds its own notifier, client and SDK.
class ProfileEditsTest : public test::AccountApiTest {
protected:
    static constexpr const char* kPhone = "13900000021";

    void SetUp() override {
        test::AccountApiTest::SetUp();
        // Must come before the login below, which has to reach this server.
        test::useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());
        NotificationUtil::resetForTest();
        NotificationUtil::setPorts(notify.ports());
        // A fatal failure in SetUp makes gtest skip the case body but still run TearDown, which
        // copes with an auth that was never created.
        ASSERT_TRUE(control("/accounts", {{"phone", kPhone}, {"password", kPassword}, {"username", "velora_p1"},
                                          {"nickname", "旧名"}, {"enterpriseCode", kCode}, {"role", "MEMBER"}})
                        .ok());
        AuthNotifier::Deps deps;
        deps.container = &container;
        auth = std::make_unique<AuthNotifier>(std::move(deps));
        ASSERT_TRUE(test::run(auth->loginWithPassword(kPhone, kPassword)).succeeded());
        user = container.read(userInfoProvider);
        ASSERT_EQ(user->state().nickname, QStringLiteral("旧名"));
        user->setContactsRefresh([this] { ++contactsReloads; });
        // Counts the changed signals that arrive while isLoading is set. A change made with
        // isLoading false, such as an edit patched straight into the state, does not count as a
        // fetch.
        QObject::connect(user, &NotifierBase::changed, user, [this] {
            if (user->state().isLoading) ++fetches;
        });
    }
    void TearDown() override {
        // AuthNotifier was given a pointer to the container, so it goes while the container, the
        // ports and the server settings are still in place.
        auth.reset();
        NotificationUtil::resetForTest();
        test::leaveDevServer();
    }

    ProviderContainer container;
    std::unique_ptr<AuthNotifier> auth;
    test::FakePorts notify;
    // Null until SetUp has logged in.
    UserInfoNotifier* user = nullptr;
    int contactsReloads = 0;
    int fetches = 0;
};

TEST_F(ProfileEditsTest, NicknameGoesToBothProfilesAndReloads) {
    const Outcome out = test::run(user->updateNickname(QStringLiteral("新名字")));
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_EQ(fetches, 1);  // the forced reload
    EXPECT_EQ(contactsReloads, 1);
    EXPECT_EQ(user->state().nickname, QStringLiteral("新名字"));
    // Reads the server's own copy with the account's token, so a nickname that was only patched
    // locally would not pass.
    EXPECT_EQ(get("/customer/profile/current", tokenFor(kPhone)).object().value("nickname").toString(),
              QStringLiteral("新名字"));
}

// Only the chat session is logged out, so the server write succeeds and the chat write after it
// fails. The outcome is then not ok but has no message, the new nickname stays in the state, and
// neither the reload nor the contacts refresh runs.
TEST_F(ProfileEditsTest, AChatFailureAfterTheServerKeepsTheServersNickname) {
    ASSERT_EQ(test::run(ChatSdk::instance().base().logout()).code, 0);
    const Outcome out = test::run(user->updateNickname(QStringLiteral("只在服务端")));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_EQ(user->state().nickname, QStringLiteral("只在服务端"));
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(contactsReloads, 0);
}

TEST_F(ProfileEditsTest, NoNetworkLeavesTheStateAlone) {
    const UserInfoState before = user->state();
    AppConfig config = AppConfig::instance();
    // Nothing is expected to listen on port 1 of the loopback address, so the request fails
    // without leaving the machine.
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:1/api");
    AppConfig::replace(config);
    const Outcome out = test::run(user->updateNickname(QStringLiteral("新名字")));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, QStringLiteral("网络连接失败，请检查网络后重试"));
    // Compares the whole state, so a loading flag left set would fail here too.
    EXPECT_EQ(user->state(), before);
    EXPECT_EQ(contactsReloads, 0);
}

TEST_F(ProfileEditsTest, AccountNumberChangesOnlyTheRestCopy) {
    const Outcome out = test::run(user->updateUsername(QStringLiteral("velora_p2")));
    EXPECT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(user->state().username, QStringLiteral("velora_p2"));
    ASSERT_TRUE(user->state().customInfo);
    // The chat profile's copy still holds the number the account was created with, while username
    // already has the new one.
    EXPECT_EQ(user->state().customInfo->value(QStringLiteral("UserName")), QStringLiteral("velora_p1"));
    EXPECT_EQ(fetches, 0);

    // The server's refusal comes back as its text.
    const Outcome refused = test::run(user->updateUsername(QStringLiteral("1bad")));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("Velora号"))) << refused.message.toStdString();
    EXPECT_EQ(user->state().username, QStringLiteral("velora_p2"));
}

// The wrong code is tried before the right one, so the case also shows that a failed attempt does
// not use up the texted code. The mask keeps the first three and last four digits: 13900000022
// becomes 139****0022.
TEST_F(ProfileEditsTest, PhoneChangesWithTheTextedCode) {
    const QString newPhone = QStringLiteral("13900000022");
    EXPECT_TRUE(test::run(user->sendSmsCaptcha(newPhone)).ok);
    // The control endpoint hands out the code that would otherwise have to be read from a text
    // message.
    const QString code = control(QStringLiteral("/sms-code?phone=") + newPhone).object().value("code").toString();
    EXPECT_FALSE(test::run(user->updatePhone(newPhone, QStringLiteral("000000"))).ok);
    const Outcome out = test::run(user->updatePhone(newPhone, code));
    EXPECT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(user->state().phone, newPhone);
    EXPECT_EQ(user->state().phoneMasked, QStringLiteral("139****0022"));
}

// A server that sends the gender back as text; a chat SDK that is not signed
// in, so the chat write fails after the server took the change.
TEST(ProfileEditsCannedTest, GenderSentBackAsTextIsTaken) {
    test::TestServer rest;
    // The request sends the number 2 but the answer holds the string "2", which must still end up
    // as the integer 2. The extra nickname is there to show that the rest of the answer is
    // ignored.
    rest.answer(QStringLiteral("/api/customer/profile/gender"),
                {200, R"({"code":0,"success":true,"data":{"gender":"2","nickname":"x"}})"});
    AppConfig config = AppConfig::builtIn();
    config.apiBaseUrl = rest.base();
    // The config is shared by the whole process, so it is put back at the end; otherwise later
    // cases would be pointed at a server that is gone.
    AppConfig::replace(config);
    ChatSdk sdk(nullptr);
    DioRequest client;
    UserInfoNotifier user(&sdk, &client);
    int reloads = 0;
    user.setContactsRefresh([&] { ++reloads; });
    const Outcome out = test::run(user.updateGender(2));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_EQ(user.state().gender, 2);
    EXPECT_FALSE(user.state().nickname);  // only the changed item is copied
    EXPECT_EQ(reloads, 0);
    // Stops the case if no request arrived, because last() below needs one.
    ASSERT_FALSE(rest.seen().isEmpty());
    EXPECT_EQ(rest.last().method, QByteArray("PUT"));
    EXPECT_EQ(rest.last().body, QByteArray(R"({"gender":2})"));
    AppConfig::replace(AppConfig::builtIn());
}

}  // namespace
}  // namespace velora
