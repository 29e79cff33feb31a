#include "chat_sending_fixture.h"

#include "test_util.h"

#include <QFile>

#include "platform/chat_sdk/sdk_codes.h"

namespace velora::test {

// Prepares and undoes the surroundings of the sending tests. SetUp points the process-wide
// AppConfig at the local server and gives alice a profile, and TearDown puts the saved config back
// before the base fixture goes. A separate helper writes files for the tests; QFile flushes and
// closes on leaving scope, so the caller can open the path at once.
QString writeTestFile(const QString& dir, const QString& name, const QByteArray& data) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
    return path;
}

void ChatSendingTest::SetUp() {
    ChatFixture::SetUp();
    // A fatal assertion in the base returns from the base alone, so it is looked for here.
    if (HasFatalFailure()) return;
    AppConfig config = savedConfig_;
    config.apiBaseUrl = api_.base();
    AppConfig::replace(config);
    setProfile(QStringLiteral("alice"), QStringLiteral("Alice"));
}

void ChatSendingTest::TearDown() {
    AppConfig::replace(savedConfig_);
    ChatFixture::TearDown();
}

void ChatSendingTest::setProfile(std::optional<QString> userID, std::optional<QString> nickname) {
    UserInfoNotifier* profile = container_->read(userInfoProvider);
    UserInfoState next = profile->state();
    next.userId = std::move(userID);
    next.nickname = std::move(nickname);
    profile->setState(next);
}

QString ChatSendingTest::createGroup(const QString& groupID) {
    SdkCreateGroupInfo info;
    info.groupID = groupID;
    info.groupName = QStringLiteral("team");
    const auto created = run(alice_->groups().createGroup(info, {{QStringLiteral("bob"), SDK_GROUP_MEMBER_ROLE_MEMBER}}));
    EXPECT_EQ(created.code, 0) << created.desc.toStdString();
    // The default 12345678 gives group_12345678.
    return QStringLiteral("group_") + groupID;
}

}  // namespace velora::test
