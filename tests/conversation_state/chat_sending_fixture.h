#pragma once

#include "conversation_fixture.h"
#include "test_server.h"

#include "core/config/app_config.h"
#include "features/profile/presentation/providers/user_info_provider.h"

#include <QString>

#include <optional>

namespace velora::test {

// Writes `data` to a new file `name` in `dir`; its path.
QString writeTestFile(const QString& dir, const QString& name, const QByteArray& data);

// Alice's chats with her profile loaded (alice, "Alice") and the operator's
// REST server answered by a local test server (empty success by default).
class ChatSendingTest : public ChatFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void setProfile(std::optional<QString> userID, std::optional<QString> nickname);
    // A group alice owns with bob; its conversation id.
    QString createGroup(const QString& groupID = QStringLiteral("12345678"));

    AppConfig savedConfig_ = AppConfig::instance();
    TestServer api_;
};

}  // namespace velora::test
