#include "domain/chat/chat_message.h"
#include "domain/chat/quote_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace velora;

namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two UTF-16 units

ChatMessage textMessage(const QString& text) {
    return ChatMessage(ChatMessageFields{.msgId = "m", .type = 1, .text = text});
}

// A custom message as the SDK gives it: the payload as JSON text.
ChatMessage sdkCustom(const QJsonObject& payload) {
    const QString data = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return ChatMessage(ChatMessageFields{.msgId = "m", .type = 2,
                                         .customData = QJsonObject{{"custom_elem_data", data}}});
}

}  // namespace

TEST(QuoteText, TextIsCutAtFiftyUnitsNeverInsideAPair) {
    const QString fifty(50, QLatin1Char('a'));
    EXPECT_EQ(quoteTextOf(textMessage(fifty)), fifty);
    EXPECT_EQ(quoteTextOf(textMessage(fifty + "b")), fifty + "...");

    // 49 units and an emoji across the cut: the emoji goes whole.
    const QString across = QString(49, QLatin1Char('a')) + kEmoji + "tail";
    const QString cut = quoteTextOf(textMessage(across));
    EXPECT_EQ(cut, QString(49, QLatin1Char('a')) + "...");
    for (const QChar c : cut) EXPECT_FALSE(c.isSurrogate());
    // An emoji that ends exactly at the cut stays.
    const QString fits = QString(48, QLatin1Char('a')) + kEmoji + "tail";
    EXPECT_EQ(quoteTextOf(textMessage(fits)), QString(48, QLatin1Char('a')) + kEmoji + "...");

    // A lone surrogate that came with the text goes out as U+FFFD.
    const QString lone = QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y");
    EXPECT_EQ(quoteTextOf(textMessage(lone)), QStringLiteral("x") + QChar(QChar::ReplacementCharacter) + "y");

    // Without a limit the text stays whole.
    const QString longer(80, QLatin1Char('z'));
    EXPECT_EQ(quoteTextOf(textMessage(longer), std::nullopt), longer);
    EXPECT_EQ(quoteTextOf(ChatMessage(ChatMessageFields{.msgId = "m", .type = 1})), QString());
}

TEST(QuoteText, KindsAndCustomPayloads) {
    struct Case {
        const char* name;
        ChatMessage message;
        QString expected;
    };
    const QList<Case> cases{
        {"image", ChatMessage(ChatMessageFields{.type = 3}), "[图片]"},
        {"voice", ChatMessage(ChatMessageFields{.type = 4}), "[语音]"},
        {"video", ChatMessage(ChatMessageFields{.type = 5}), "[视频]"},
        {"file", ChatMessage(ChatMessageFields{.type = 6, .fileName = QStringLiteral("a.pdf")}), "[文件] a.pdf"},
        {"file without name", ChatMessage(ChatMessageFields{.type = 6}), "[文件] "},
        {"location", ChatMessage(ChatMessageFields{.type = 7}), "[位置]"},
        {"face", ChatMessage(ChatMessageFields{.type = 8}), "[表情]"},
        {"merged", ChatMessage(ChatMessageFields{.type = 10}), "[消息]"},
        {"custom file", sdkCustom({{"type", "file"}, {"fileName", "r.zip"}}), "[文件] r.zip"},
        {"custom video", sdkCustom({{"type", "video"}, {"videoUrl", "https://x/v.mp4"}}), "[视频]"},
        {"custom call", sdkCustom({{"type", "call"}}), "[通话]"},
        {"rich text", sdkCustom({{"type", "richText"}, {"pieces", QJsonArray{}}}), "[消息]"},
        {"local payload", ChatMessage(ChatMessageFields{.type = 2, .customData = QJsonObject{{"type", "video"}}}),
         "[视频]"},
        {"unreadable data", ChatMessage(ChatMessageFields{.type = 2, .customData = QJsonObject{{"custom_elem_data", "{"}}}),
         "[消息]"},
        {"no data", ChatMessage(ChatMessageFields{.type = 2}), "[消息]"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteTextOf(c.message), c.expected) << c.name;
}
