// Part of the multimedia module: the notification and voice players over Qt
// Multimedia.
#include "shared/services/global_audio_player.h"

#include "platform/logging/log_util.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>

#include <memory>

namespace velora {

namespace {

// The notification player over QSoundEffect, which plays short WAV sounds
// with little latency. The effect, and with it the multimedia backend and the
// decoded sound, is made on the first play: nothing of it weighs on a client
// that has not sounded yet.
class SoundEffectPlayer final : public NotificationSoundPlayer {
public:
    bool isDisposed() const override { return false; }
    bool isPlaying() const override { return effect_ && effect_->isPlaying(); }
    void stop() override {
        if (isPlaying())
            effect_->stop();
        else
            QMetaObject::invokeMethod(this, [this] { Q_EMIT stopped(); }, Qt::QueuedConnection);
    }
    void play(const QUrl& source) override {
        if (!effect()) {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(QStringLiteral("没有可用的音频输出设备")); },
                                      Qt::QueuedConnection);
            return;
        }
        if (effect_->source() != source) effect_->setSource(source);
        if (effect_->status() == QSoundEffect::Error) {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(QStringLiteral("无法加载通知声音")); },
                                      Qt::QueuedConnection);
            return;
        }
        effect_->play();  // waits for the sound to load when it is not loaded yet
    }

private:
    QSoundEffect* effect() {
        if (effect_) return effect_.get();
        if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
        effect_ = std::make_unique<QSoundEffect>();
        connect(effect_.get(), &QSoundEffect::playingChanged, this, [this] {
            if (effect_->isPlaying())
                Q_EMIT started();
            else
                Q_EMIT stopped();
        });
        connect(effect_.get(), &QSoundEffect::statusChanged, this, [this] {
            if (effect_->status() == QSoundEffect::Error) Q_EMIT failed(QStringLiteral("无法加载通知声音"));
        });
        return effect_.get();
    }

    std::unique_ptr<QSoundEffect> effect_;
};

// The voice player over QMediaPlayer, which plays the compressed formats of
// voice messages from a URL or a file. Its state reports come inside the
// calls that cause them; the end of the sound and load failures come later.
// Like the notification player, it makes the media player, its audio output
// and with them the audio backend on the first play, not at start.
class MediaVoicePlayer final : public VoicePlayer {
public:
    ~MediaVoicePlayer() override {
        if (player_) QObject::disconnect(player_.get(), nullptr, this, nullptr);
    }

    std::optional<QString> play(const QUrl& source) override {
        if (!source.isValid() || source.isEmpty()) return QStringLiteral("无效的音频地址");
        if (!player()) return QStringLiteral("没有可用的音频输出设备");
        player_->setSource(source);
        player_->setPosition(0);
        player_->play();
        return std::nullopt;
    }
    void pause() override {
        if (player_) player_->pause();
    }
    void stop() override {
        if (player_) player_->stop();
    }
    void release() override {
        if (!player_) return;
        player_->stop();
        player_->setSource(QUrl());
    }

private:
    QMediaPlayer* player() {
        if (player_) return player_.get();
        if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        QMediaPlayer* p = player_.get();
        connect(p, &QMediaPlayer::playbackStateChanged, this, [this, p](QMediaPlayer::PlaybackState s) {
            switch (s) {
            case QMediaPlayer::PlayingState: Q_EMIT stateChanged(State::Playing); break;
            case QMediaPlayer::PausedState: Q_EMIT stateChanged(State::Paused); break;
            case QMediaPlayer::StoppedState:
                Q_EMIT stateChanged(p->mediaStatus() == QMediaPlayer::EndOfMedia ? State::Completed : State::Stopped);
                break;
            }
        });
        connect(p, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia) Q_EMIT completed();
        });
        connect(p, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
            Log::w(QStringLiteral("语音播放失败: ") + text);
            Q_EMIT stateChanged(State::Stopped);
        });
        return p;
    }

    // Declared before the player, so that the player goes first.
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace

}  // namespace velora

extern "C" velora::NotificationSoundPlayer* veloraMakeNotificationSoundPlayer() {
    return new velora::SoundEffectPlayer();
}

extern "C" velora::VoicePlayer* veloraMakeVoicePlayer() { return new velora::MediaVoicePlayer(); }
