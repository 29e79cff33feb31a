// The libraries nothing before sign-in needs are not loaded with the program:
// they load when their first user runs.
#include "app/lock/lock_password_hash.h"
#include "shared/services/global_audio_player.h"
#include "shared/utils/encrypt_util.h"

#include <gtest/gtest.h>

#include <QTest>

#include <link.h>

#include <cstring>
#include <string>

using namespace velora;

namespace {

bool loaded(const char* name) {
    struct Search {
        const char* name;
        bool found = false;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(DeferredLibraries, CryptoLoadsOnFirstUseAndThenWorks) {
    // This program links everything the client's start-up links.
    ASSERT_FALSE(loaded("libcrypto.so")) << "linked with the program again";

    const QString record = LockPasswordHash::create(QStringLiteral("1234"));
    EXPECT_TRUE(loaded("libcrypto.so"));
    EXPECT_TRUE(LockPasswordHash::verify(QStringLiteral("1234"), record));
    EXPECT_FALSE(LockPasswordHash::verify(QStringLiteral("4321"), record));

    const EncryptResult bad = EncryptUtil::encryptByRsa(
        QStringLiteral("secret"), QStringLiteral("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----"));
    EXPECT_FALSE(bad.ok);
}

TEST(DeferredLibraries, SoundPlayersAreMadeAtStartWithoutQtMultimedia) {
    ASSERT_FALSE(loaded("libQt6Multimedia")) << "linked with the program again";
    GlobalAudioPlayer::resetForTest();
    GlobalAudioPlayer::setNotificationPlayerFactory(nullptr);
    GlobalAudioPlayer::setVoicePlayerFactory(nullptr);

    // What the main window makes after its first frame.
    GlobalAudioPlayer::initNotificationPlayer();
    VoicePlayer* voice = GlobalAudioPlayer::instance();
    EXPECT_TRUE(GlobalAudioPlayer::hasNotificationPlayer());
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(loaded("libQt6Multimedia"));

    // This program has no multimedia module beside it: a play reports that
    // instead of sounding, and nothing crashes.
    EXPECT_EQ(voice->play(QUrl(QStringLiteral("https://example.com/a.m4a"))), QStringLiteral("没有可用的音频模块"));
    auto sounding = GlobalAudioPlayer::playNotification();
    QTest::qWait(50);
    EXPECT_FALSE(loaded("libQt6Multimedia"));
    GlobalAudioPlayer::resetForTest();
}

}  // namespace
