// Feeds one text to every reader of message payloads and to the JSON inputs
// of ChatMessage::fromSdkMessage (custom element data, cloud custom data,
// local data). Readers must never crash, and what a writer wrote must read
// back to the same text.
#include "domain/chat/call_message_data.h"
#include "domain/chat/chat_message.h"
#include "domain/chat/file_message_payload.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/local_message_data.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/pending_file_upload.h"
#include "domain/chat/pinned_message.h"
#include "domain/chat/quote_message.h"
#include "domain/chat/rich_text_message.h"
#include "platform/chat_sdk/sdk_message.h"
#include "input_lengths.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velora;

namespace {
// abort() is what makes libFuzzer report a crash and keep the input; `what` tells which rule
// failed.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "round trip broken: %s\n", what);
        std::abort();
    }
}

// Compares the second writing with the first, not with the input, since reading may drop or
// normalise parts of a payload. A payload that fromJson() refuses is a valid outcome and ends the
// check.
void richTextRoundTrip(const QJsonObject& payload) {
    const std::optional<RichTextMessage> message = RichTextMessage::fromJson(payload);
    if (!message) return;
    message->toDisplayText();
    const QByteArray written = message->toJson(true).toJson();
    // Goes through the written bytes, not the JSON object in memory, so the text itself has to
    // parse again.
    const std::optional<RichTextMessage> again = RichTextMessage::fromJson(QJsonDocument::fromJson(written).object());
    check(again.has_value(), "rich text unreadable after writing");
    check(again->toJson(true).toJson() == written, "rich text text changed");
}

// The first three readers take the text whatever it holds; those after the `object` check need a
// JSON object.
void recordRoundTrips(const QString& text, const std::optional<QJsonObject>& object) {
    const LocalMessageData local = LocalMessageData::fromJsonString(text);
    const QString localText = local.toJsonString();
    // Input that is not in written form may change once, but writing, reading and writing again
    // must give the same text.
    check(LocalMessageData::fromJsonString(localText).toJsonString() == localText, "local data");

    const QList<PinnedMessage> pinned = PinnedMessage::listFromJsonString(text);
    const QString pinnedText = PinnedMessage::listToJsonString(pinned);
    // The list is read back even when empty, but an empty one passes whatever the reader returns.
    check(PinnedMessage::listFromJsonString(pinnedText) == pinned || pinned.isEmpty(), "pinned list");

    if (const std::optional<QuoteMessage> quote = QuoteMessage::fromCloudCustomData(text)) {
        // Rebuilds the quote from these four fields alone, so the comparison below also shows
        // whether they carry all that toJson() writes.
        const QString cloud = QuoteMessage::createCloudCustomData(
            {quote->messageID, quote->messageType, quote->senderNickname, quote->text});
        const std::optional<QuoteMessage> again = QuoteMessage::fromCloudCustomData(cloud);
        check(again && again->toJson().toJson() == quote->toJson().toJson(), "quote");
    }
    if (!object) return;
    richTextRoundTrip(*object);
    if (const std::optional<PendingFileUpload> upload = PendingFileUpload::fromJson(*object)) {
        upload->toString();
        // Compares two optionals, so an upload that no longer reads fails here just as a changed
        // one does.
        check(PendingFileUpload::fromJson(upload->toJson().toJsonObject()) == upload, "pending upload");
    }
    // The result is dropped: this call, like others here without a check(), is made to see that it
    // returns without crashing.
    CustomFileMessageData::fromCustomData(*object);
}

// Puts the same text into the custom element, the cloud data and the local data, so a single input
// reaches the parsers of all three.
void sdkMessage(const QString& text, int elemType) {
    SdkMessage m;
    m.msgID = QStringLiteral("m1");
    m.userID = QStringLiteral("u1");
    // The caller below passes 2, which makes this a message of the user's own.
    m.isSelf = elemType % 2 == 0;
    m.elemType = elemType;
    m.customElem = SdkCustomElem{text, QString(), QString()};
    m.cloudCustomData = text;
    m.localCustomData = text;
    // 24 characters leave room for numbers beyond the 19 digits of the largest qint64, yet keep
    // the field short for long inputs.
    m.seq = text.left(24);
    const ChatMessage message = ChatMessage::fromSdkMessage(m);
    message.expandRichTextMedia();
    message.hasAtAll();
    message.isAtUser(QStringLiteral("u1"));
    message.isAudioPlayed();
    message.richTextHasImage();
    // Passes the message together with a copy whose status is revoked, so the list holds both
    // states at once.
    syncRevokedQuoteMessages({message, message.copyWith({.status = MessageStatus::revokedByApp})});

    if (const std::optional<CallMessageData> call = CallMessageData::fromCustomData(message.customData())) {
        call->getStatusText(QStringLiteral("op"), QStringLiteral("u1"));
    }
    // Runs even when the message has no custom data, with an empty object in its place.
    CallMessageFilter::isSelfConversationCallMessage(QStringLiteral("c2c_u1"), QStringLiteral("u1"),
                                                     message.customData().value_or(QJsonObject()));
}
}  // namespace

// libFuzzer calls this once before the first input. Messages from check() still appear, since they
// go to standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The fatal-level log lines of unreadable payloads go to standard output.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

// Each input is used as raw bytes and as decoded text. The text always goes through the record and
// message checks; the calls at the end need an object from either parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::countInput(size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    // The raw bytes too: Qt's own parser sees invalid UTF-8 there.
    const QJsonDocument raw = QJsonDocument::fromJson(bytes);
    // decodeJsonObject() gets its turn when the raw bytes are not an object. The two can disagree,
    // because fromUtf8() puts replacement characters where the bytes are invalid.
    const std::optional<QJsonObject> object =
        raw.isObject() ? std::optional<QJsonObject>(raw.object()) : decodeJsonObject(text);

    recordRoundTrips(text, object);
    sdkMessage(text, 2);
    if (object) {
        // The payload map held directly, as optimistic copies hold it.
        ChatMessage::custom({.customData = *object}).expandRichTextMedia();
        // An SDK message record as the SDK reads it from the service.
        ChatMessage::fromSdkMessage(SdkMessage::fromJson(*object));
    }
    return 0;
}
