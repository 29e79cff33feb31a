// The voice bubble against the chat core in process: the online URL, the
// played mark in the chat state and the SDK, and the media-cache copy.
#include "fake_voice_player.h"
#include "hostile_media_server.h"
#include "im_fixture.h"
#include "test_server.h"
#include "test_util.h"

#include "devserver/core/message_inject.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/audio_message.h"
#include "shared/media/media_storage_service.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/state/provider_container.h"
#include "shared/services/global_audio_player.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace velora::test {

namespace {

class VoiceChatTest : public ImFixture {
protected:
    void SetUp() override {
        ImFixture::SetUp();
        if (HasFatalFailure()) return;
        container_ = std::make_unique<ProviderContainer>();
        ProviderContainer::setRoot(container_.get());
        server_.answer(QStringLiteral("/voice/v.m4a"), {200, QByteArrayLiteral("not really audio"), {}});
    }
    void TearDown() override {
        ProviderContainer::setRoot(nullptr);
        container_.reset();
        ImFixture::TearDown();
    }

    // A voice message from `sender` to `receiver` whose sound lives on the test server.
    // `declared`: the size the sound declares, if any.
    QString injectVoice(const QString& sender, const QString& receiver, const QString& url = {},
                        std::optional<qint64> declared = std::nullopt) {
        devserver::InjectedMessage voice;
        voice.sender = sender;
        voice.receiver = receiver;
        voice.elemType = SDK_ELEM_TYPE_SOUND;
        voice.element = QJsonObject{{QStringLiteral("url"), url.isEmpty() ? soundUrl() : url},
                                    {QStringLiteral("duration"), 4}};
        if (declared) voice.element.insert(QStringLiteral("dataSize"), *declared);
        const devserver::InjectResult injected = devserver::injectMessage(*core_, voice);
        EXPECT_EQ(injected.code, 0) << injected.desc.toStdString();
        return injected.message.value(QStringLiteral("msgID")).toString();
    }
    QString soundUrl() const { return server_.origin() + QStringLiteral("/voice/v.m4a"); }

    ChatNotifier* chat() { return container_->read(chatProvider, QStringLiteral("c2c_bob")); }
    ChatMessage loaded(const QString& id) {
        for (const ChatMessage& m : chat()->state().messages)
            if (m.msgId() == id) return m;
        ADD_FAILURE() << "not loaded: " << id.toStdString();
        return {};
    }
    QString storedLocalData(const QString& id) {
        const auto found = run(alice_->messages().findMessages({id}));
        if (!found.hasData() || found.data->isEmpty()) return QStringLiteral("<missing>");
        return found.data->first().localCustomData;
    }

    TestServer server_;
    ScopedFakeVoicePlayer voice_;
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(VoiceChatTest, FirstTapFetchesThePlaysAndMarksPlayedThenTheCacheServes) {
    const QString id = injectVoice(QStringLiteral("bob"), QStringLiteral("alice"));
    run(chat()->reloadMessages());
    ASSERT_FALSE(loaded(id).isAudioPlayed());  // the row shows the dot

    auto bubble = std::make_unique<AudioMessage>(loaded(id), false);
    EXPECT_FALSE(bubble->effectiveAudioUrl().has_value());
    auto tap = bubble->togglePlayPause();
    EXPECT_TRUE(bubble->isUrlLoading());  // the spinner while the URL loads
    run(std::move(tap));
    EXPECT_FALSE(bubble->isUrlLoading());
    EXPECT_TRUE(bubble->isPlaying());
    EXPECT_EQ(voice_.player()->played(), QStringList{soundUrl()});

    EXPECT_TRUE(loaded(id).isAudioPlayed());  // the dot goes
    EXPECT_EQ(loaded(id).localCustomData(), QStringLiteral(R"({"isAudioPlayed":true})"));
    ASSERT_TRUE(waitUntil([&] { return storedLocalData(id) == QStringLiteral(R"({"isAudioPlayed":true})"); }));

    // The download into the media cache ran in the background; the bubble
    // keeps the online URL, a rebuilt one plays the copy as a file.
    ASSERT_TRUE(waitUntil([&] { return bubble->cachedAudioPath().has_value(); }));
    EXPECT_EQ(bubble->effectiveAudioUrl(), soundUrl());
    const QString cached = *bubble->cachedAudioPath();
    bubble.reset();
    run(GlobalAudioPlayer::stop());
    AudioMessage rebuilt(loaded(id), false);
    EXPECT_EQ(rebuilt.cachedAudioPath(), cached);
    EXPECT_TRUE(rebuilt.isLocalFile());
    run(rebuilt.togglePlayPause());
    EXPECT_EQ(voice_.player()->played().last(), QUrl::fromLocalFile(cached).toString());
    EXPECT_TRUE(rebuilt.isPlaying());
}

// A voice message whose sound cannot start (no audio output): it keeps its
// dot, the person is told why, and a later tap that sounds marks it played.
TEST_F(VoiceChatTest, AVoiceMessageThatCannotSoundStaysUnplayedAndSaysWhy) {
    const QString id = injectVoice(QStringLiteral("bob"), QStringLiteral("alice"));
    run(chat()->reloadMessages());
    ASSERT_FALSE(loaded(id).isAudioPlayed());
    voice_.player()->failStart = true;
    voice_.player()->failure = QStringLiteral("没有可用的音频输出设备");

    QWidget window;
    window.resize(400, 300);
    auto* bubble = new AudioMessage(loaded(id), false, &window);
    window.show();
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !voice_.player()->played().isEmpty() && !bubble->isUrlLoading(); }));
    EXPECT_FALSE(bubble->isPlaying());
    EXPECT_FALSE(loaded(id).isAudioPlayed());  // the dot stays
    EXPECT_TRUE(storedLocalData(id).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !ToastUtils::currentText(&window).isEmpty(); }));
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("语音播放失败：没有可用的音频输出设备"));

    voice_.player()->failStart = false;
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    ASSERT_TRUE(waitUntil([&] { return bubble->isPlaying(); }));
    EXPECT_TRUE(loaded(id).isAudioPlayed());
    run(GlobalAudioPlayer::stop());
}

// A bubble built (a row built again) while its message plays, from a record
// not yet marked played: the mark comes once the build is over, never within
// it, where the list building the row reads the chat state.
TEST_F(VoiceChatTest, ABubbleBuiltWhileItsMessagePlaysMarksItPlayedAfterTheBuild) {
    const QString id = injectVoice(QStringLiteral("bob"), QStringLiteral("alice"));
    run(chat()->reloadMessages());
    ASSERT_FALSE(loaded(id).isAudioPlayed());
    run(GlobalAudioPlayer::play(id, soundUrl()));
    ASSERT_TRUE(GlobalAudioPlayer::isPlaying());

    QSignalSpy changes(chat(), &NotifierBase::changed);
    AudioMessage bubble(loaded(id), false);
    EXPECT_TRUE(bubble.isPlaying());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(loaded(id).isAudioPlayed());

    ASSERT_TRUE(waitUntil([&] { return loaded(id).isAudioPlayed(); }));
    ASSERT_TRUE(waitUntil([&] { return storedLocalData(id) == QStringLiteral(R"({"isAudioPlayed":true})"); }));
    run(GlobalAudioPlayer::stop());
}

// A click on a voice message whose sound never ends: its copy in the media
// cache writes no more than the size the sound declares, and none is kept.
TEST_F(VoiceChatTest, AClickedVoiceMessageWritesNoMoreThanItsDeclaredSize) {
    EndlessMediaServer endless(1024 * 1024);  // a client without a bound stops here
    DownloadWriteMeter meter;
    const QString id =
        injectVoice(QStringLiteral("bob"), QStringLiteral("alice"), endless.url(QStringLiteral("/v.m4a")), 5000);
    run(chat()->reloadMessages());
    AudioMessage bubble(loaded(id), false);
    QTest::mouseClick(&bubble, Qt::LeftButton, {}, bubble.rect().center());

    const QDir audios(*MediaStorageService::getStorageDir() + QStringLiteral("/audios/") +
                      MediaStorageService::timestampToDate(loaded(id).timestamp()));
    const auto kept = [&] { return audios.entryList({id + QLatin1Char('*')}, QDir::Files | QDir::Hidden); };
    EXPECT_TRUE(waitUntil([&] { return meter.downloads() == 1 && kept().isEmpty(); }))
        << meter.mostWritten() << " bytes written, " << kept().join(' ').toStdString();
    EXPECT_LE(meter.mostWritten(), 5000);
    EXPECT_FALSE(bubble.cachedAudioPath());
}

TEST_F(VoiceChatTest, PlayingAnOwnMessageStoresNothing) {
    const QString id = injectVoice(QStringLiteral("alice"), QStringLiteral("bob"));
    run(chat()->reloadMessages());
    const ChatMessage own = loaded(id);
    ASSERT_TRUE(own.isSelf());
    AudioMessage bubble(own, true);
    run(bubble.togglePlayPause());
    EXPECT_TRUE(bubble.isPlaying());
    EXPECT_EQ(voice_.player()->played(), QStringList{soundUrl()});
    EXPECT_FALSE(loaded(id).localCustomData().has_value() && !loaded(id).localCustomData()->isEmpty());
    EXPECT_TRUE(storedLocalData(id).isEmpty());
}

TEST_F(VoiceChatTest, FailedUrlFetchEndsTheTapSilentlyAndTheNextTapTriesAgain) {
    const QString text = [&] {
        sendText(*signIn(QStringLiteral("bob")), QStringLiteral("alice"), QStringLiteral("hi"));
        run(chat()->reloadMessages());
        return chat()->state().messages.last().msgId();
    }();
    AudioMessage bubble(loaded(text), false);  // the SDK answers no sound for it
    run(bubble.togglePlayPause());
    EXPECT_FALSE(bubble.isUrlLoading());
    EXPECT_FALSE(bubble.isPlaying());
    EXPECT_TRUE(voice_.player()->played().isEmpty());
    auto again = bubble.togglePlayPause();
    EXPECT_TRUE(bubble.isUrlLoading());
    run(std::move(again));
    EXPECT_FALSE(bubble.isUrlLoading());
}

}  // namespace
}  // namespace velora::test
