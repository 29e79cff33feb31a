#pragma once

#include "shared/services/global_audio_player.h"

#include <QStringList>
#include <QUrl>

namespace velora::test {

// A voice player without a device. Like the Qt Multimedia one it reports
// play, pause and stop inside the call; finish() plays a sound to its end.
// calls records "play <url>", "pause", "stop" and "release".
class FakeVoicePlayer final : public VoicePlayer {
public:
    std::optional<QString> play(const QUrl& source) override {
        calls.append(QStringLiteral("play ") + source.toString());
        if (failStart) return failure;
        sounding = true;
        Q_EMIT stateChanged(State::Playing);
        return std::nullopt;
    }
    void pause() override {
        calls.append(QStringLiteral("pause"));
        sounding = false;
        Q_EMIT stateChanged(State::Paused);
    }
    void stop() override {
        calls.append(QStringLiteral("stop"));
        sounding = false;
        Q_EMIT stateChanged(State::Stopped);
    }
    void release() override {
        calls.append(QStringLiteral("release"));
        sounding = false;
        Q_EMIT stateChanged(State::Stopped);
    }
    void finish() {
        sounding = false;
        Q_EMIT stateChanged(State::Completed);
        Q_EMIT completed();
    }
    // The calls of play only, without the verb.
    QStringList played() const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(QStringLiteral("play "))) out.append(c.mid(5));
        return out;
    }

    QStringList calls;
    bool sounding = false;
    bool failStart = false;
    QString failure = QStringLiteral("cannot start");  // what a failed start answers
};

// Installs fake voice players for the life of the object; player() is the
// one the shared player made (nullptr before first use).
class ScopedFakeVoicePlayer {
public:
    ScopedFakeVoicePlayer() {
        GlobalAudioPlayer::resetForTest();
        GlobalAudioPlayer::setVoicePlayerFactory([this] {
            auto player = std::make_unique<FakeVoicePlayer>();
            player_ = player.get();
            ++created_;
            return GlobalAudioPlayer::VoicePlayerCreation{std::move(player), QString()};
        });
    }
    ~ScopedFakeVoicePlayer() { GlobalAudioPlayer::resetForTest(); }
    FakeVoicePlayer* player() {
        GlobalAudioPlayer::instance();
        return player_;
    }
    int created() const { return created_; }

private:
    FakeVoicePlayer* player_ = nullptr;
    int created_ = 0;
};

}  // namespace velora::test
