/*
 * Scripts bob's side of a one-to-one chat with alice: files and rich text are built as JSON
 * objects and go through sendPayload, which turns them into custom messages, while plain text
 * takes the base fixture's path.
 */
#include "chat_history_fixture.h"

#include "chat_core_harness.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora::test {

void ChatHistoryFixture::SetUp() {
    ImFixture::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it is checked here before
    // bob signs in.
    if (HasFatalFailure()) return;
    bob_ = signIn(QStringLiteral("bob"));
}

void ChatHistoryFixture::TearDown() {
    // Pending events run while bob's SDK still exists, and bob goes before the base fixture is
    // torn down.
    drainEvents();
    bob_.reset();
    ImFixture::TearDown();
}

void ChatHistoryFixture::sendText(const QString& text) { ImFixture::sendText(*bob_, QStringLiteral("alice"), text); }

void ChatHistoryFixture::sendPayload(const QJsonObject& payload) {
    const auto created = run(bob_->messages().createCustomMessage(
        QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(bob_->messages().sendMessage(*created.data, QStringLiteral("alice"), {}));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
}

void ChatHistoryFixture::sendFile(const QString& name) {
    QJsonObject payload;
    payload.insert(QStringLiteral("type"), QStringLiteral("file"));
    payload.insert(QStringLiteral("fileUrl"), QString(QStringLiteral("https://files.example/") + name));
    payload.insert(QStringLiteral("fileName"), name);
    payload.insert(QStringLiteral("fileSize"), 1024);
    sendPayload(payload);
}

void ChatHistoryFixture::sendRichText(bool withImage) {
    QJsonArray pieces{QJsonObject{{"type", "text"}, {"text", "look"}}};
    if (withImage) pieces.append(QJsonObject{{"type", "image"}, {"imageUrl", "https://img.example/a.png"}});
    sendPayload(QJsonObject{{"type", "richText"}, {"pieces", pieces}});
}

}  // namespace velora::test
