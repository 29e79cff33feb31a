/*
 * Carries a reply's quote in two JSON forms: the full record, and the shorter one nested under
 * "quote" in the cloud custom data, which fromCloudCustomData unwraps and hands to fromJson.
 */
#include "domain/chat/quote_message.h"

#include "domain/chat/payload_json.h"

namespace velora {

std::optional<QuoteMessage> QuoteMessage::fromJson(const QJsonObject& json) {
    PayloadFields f(json);
    QuoteMessage quote;
    quote.messageID = f.text(QStringLiteral("messageID")).value_or(QString());
    quote.text = f.text(QStringLiteral("text")).value_or(QString());
    quote.senderNickname = f.text(QStringLiteral("senderNickname"));
    // 1 is the text type. Only an absent or null key gets it; 2.5 or a number beyond 32 bits
    // records an error and loses the quote.
    quote.messageType = f.integer32(QStringLiteral("messageType")).value_or(1);
    // Read past PayloadFields, so a value such as 1 means not revoked and does not make the quote
    // unreadable.
    quote.isRevoked = json.value(QLatin1String("isRevoked")) == QJsonValue(true);
    if (!f.ok()) return std::nullopt;
    return quote;
}

OrderedJsonObject QuoteMessage::toJson() const {
    OrderedJsonObject json;
    json.insert(u"messageID", messageID);
    json.insert(u"text", text);
    if (senderNickname) {
        json.insert(u"senderNickname", *senderNickname);
    } else {
        // The key is written even without a nickname; fromJson reads the null back as absent.
        json.insertValue(u"senderNickname", QJsonValue::Null);
    }
    json.insert(u"messageType", messageType);
    json.insert(u"isRevoked", isRevoked);
    return json;
}

// A quote read back from this text starts as not revoked, because fromJson finds no flag in it.
QString QuoteMessage::createCloudCustomData(const CloudDataArgs& args) {
    OrderedJsonObject quote;
    quote.insert(u"messageID", args.messageID);
    quote.insert(u"text", args.text);
    if (args.senderNickname) {
        quote.insert(u"senderNickname", *args.senderNickname);
    } else {
        quote.insertValue(u"senderNickname", QJsonValue::Null);
    }
    quote.insert(u"messageType", args.messageType);
    OrderedJsonObject cloudData;
    cloudData.insert(u"quote", quote);
    return cloudData.toJsonString();
}

std::optional<QuoteMessage> QuoteMessage::fromCloudCustomData(const QString& cloudCustomData) {
    if (cloudCustomData.isEmpty()) return std::nullopt;
    const std::optional<QJsonObject> json = decodeJsonObject(cloudCustomData);
    if (!json) return std::nullopt;
    const QJsonValue quote = json->value(QLatin1String("quote"));
    if (!quote.isObject()) return std::nullopt;
    return fromJson(quote.toObject());
}

// Takes no changes: the revoked mark is the only difference from the original, which stays as it
// was.
QuoteMessage QuoteMessage::copyWith() const {
    QuoteMessage copy = *this;
    copy.isRevoked = true;
    return copy;
}

}  // namespace velora
