// Voice messages from a scripted client: voice-to-text answers the scripted
// transcript or error, the online URL call answers the stored sound's URL.
#include "devserver/core/media_store.h"
#include "devserver/core/message_inject.h"
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

using VoiceTest = MsgFixture;

// One injected message is followed through three ways of seeing it: the delivery to alice's
// client, the stored sound behind its URL, and the scripted text. The msgID returned by the
// injection ties them together.
TEST_F(VoiceTest, InjectedVoiceHasItsUrlAndScriptedTranscript) {
    // Alice signs in before the injection, so her recorder is already listening when the message
    // is delivered.
    auto alice = signIn(QStringLiteral("alice"));
    devserver::InjectedMessage voice;
    voice.sender = QStringLiteral("bob");
    voice.receiver = QStringLiteral("alice");
    voice.elemType = SDK_ELEM_TYPE_SOUND;
    // The element carries no URL of its own here. The URL checked below therefore has to come from
    // the media bytes handed over with the message.
    voice.element = QJsonObject{{QStringLiteral("duration"), 4}};
    voice.media = QByteArrayLiteral("#!AMR\nnot really audio");
    voice.mediaType = QStringLiteral("audio/amr");
    voice.transcript = devserver::VoiceTranscript{0, QStringLiteral("今晚一起吃饭")};
    const auto injected = devserver::injectMessage(*core_, voice);
    ASSERT_EQ(injected.code, 0) << injected.desc.toStdString();
    const QString id = injected.message.value(QStringLiteral("msgID")).toString();

    ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() == 1; }));
    const SdkMessage& got = alice->rec->received.first();
    ASSERT_EQ(got.elemType, SDK_ELEM_TYPE_SOUND);
    EXPECT_EQ(got.soundElem->duration, 4);
    EXPECT_EQ(got.sender, QStringLiteral("bob"));

    const auto withUrl = run(alice->messages().getMessageOnlineUrl(id));
    ASSERT_TRUE(withUrl.hasData());
    const QString url = withUrl.data->soundElem->url;
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:18481/chat-media/")));
    // The last path segment of the URL is the key into the store: a URL ending in /chat-media/abc
    // is looked up as "abc". Finding the same bytes there shows that the URL names this very
    // sound.
    const auto stored = devserver::MediaStore(*core_).find(url.section(QLatin1Char('/'), -1), true);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, voice.media);
    EXPECT_EQ(stored->mimeType, QStringLiteral("audio/amr"));

    const auto text = run(alice->messages().convertVoiceToText(id));
    ASSERT_TRUE(text.hasData());
    EXPECT_EQ(*text.data, QStringLiteral("今晚一起吃饭"));
}

// The same voice is injected three times with only the transcript changed: none at all, an error
// code, and a success without words.
TEST_F(VoiceTest, TranscriptErrorsAndWrongMessages) {
    auto alice = signIn(QStringLiteral("alice"));
    auto carol = signIn(QStringLiteral("carol"));
    devserver::InjectedMessage voice;
    voice.sender = QStringLiteral("bob");
    voice.receiver = QStringLiteral("alice");
    voice.elemType = SDK_ELEM_TYPE_SOUND;
    voice.element = QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1/v.amr")},
                                {QStringLiteral("duration"), 2}};
    // This injection has to come before a transcript is assigned, since the struct is reused and
    // would carry the script along.
    const QString unscripted = devserver::injectMessage(*core_, voice).message.value(QStringLiteral("msgID")).toString();
    voice.transcript = devserver::VoiceTranscript{SDK_ERR_FAILED + 1, {}};
    const QString failing = devserver::injectMessage(*core_, voice).message.value(QStringLiteral("msgID")).toString();
    // Code 0 with empty text is a success, not a missing script, so the conversion must return
    // data that is an empty string.
    voice.transcript = devserver::VoiceTranscript{0, {}};
    const QString silent = devserver::injectMessage(*core_, voice).message.value(QStringLiteral("msgID")).toString();
    const auto text = sendText(*alice, QStringLiteral("bob"), QStringLiteral("not a voice"));

    EXPECT_EQ(run(alice->messages().convertVoiceToText(unscripted)).code, SDK_ERR_FAILED);
    EXPECT_EQ(run(alice->messages().convertVoiceToText(failing)).code, SDK_ERR_FAILED + 1);
    const auto empty = run(alice->messages().convertVoiceToText(silent));
    ASSERT_TRUE(empty.hasData());  // recognised, but nothing said
    EXPECT_TRUE(empty.data->isEmpty());
    // A text message has no sound element, so both voice calls reject it as a wrong parameter,
    // although alice can see the message.
    EXPECT_EQ(run(alice->messages().convertVoiceToText(text.data->msgID)).code, SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(run(alice->messages().getMessageOnlineUrl(text.data->msgID)).code, SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(run(alice->messages().getMessageOnlineUrl(unscripted)).data->soundElem->url,
              QStringLiteral("http://127.0.0.1/v.amr"));
    // Someone outside the chat learns nothing.
    EXPECT_EQ(run(carol->messages().convertVoiceToText(unscripted)).code, SDK_ERR_MESSAGE_NOT_FOUND);

    // Injection refuses what it cannot store.
    devserver::InjectedMessage bad = voice;
    // Each bad message starts as a fresh copy of the accepted voice, so a single aspect is wrong
    // at a time: an unknown sender, then the media, then the element type.
    bad.sender = QStringLiteral("nobody");
    EXPECT_EQ(devserver::injectMessage(*core_, bad).code, SDK_ERR_INVALID_PARAMETERS);
    bad = voice;
    bad.media = QByteArrayLiteral("<html>");
    bad.mediaType = QStringLiteral("text/html");
    EXPECT_EQ(devserver::injectMessage(*core_, bad).code, SDK_ERR_INVALID_PARAMETERS);
    bad = voice;
    bad.elemType = SDK_ELEM_TYPE_MERGER;
    EXPECT_EQ(devserver::injectMessage(*core_, bad).code, SDK_ERR_INVALID_PARAMETERS);
}

}  // namespace velora::test
