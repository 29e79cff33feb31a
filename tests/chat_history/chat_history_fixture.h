#pragma once

#include "im_fixture.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace velora::test {

// Alice signed in, bob beside her to send into her one-to-one chat.
class ChatHistoryFixture : public ImFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void sendText(const QString& text);
    // A custom message from bob whose payload is `payload` as JSON text.
    void sendPayload(const QJsonObject& payload);
    void sendFile(const QString& name);
    void sendRichText(bool withImage);

    std::unique_ptr<ChatSdk> bob_;
};

}  // namespace velora::test
