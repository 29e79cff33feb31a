#include "shared/services/global_audio_player.h"

#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include "shared/media/file_url_util.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QSoundEffect>

#include <coroutine>
#include <vector>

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

GlobalAudioPlayer::PlayerCreation makeSoundEffectPlayer() { return {std::make_unique<SoundEffectPlayer>(), QString()}; }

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

GlobalAudioPlayer::VoicePlayerCreation makeMediaVoicePlayer() { return {std::make_unique<MediaVoicePlayer>(), QString()}; }

// Callbacks kept in the order added, each under an id.
class ListenerList {
public:
    int add(GlobalAudioPlayer::Listener listener) {
        entries_.push_back({++lastId_, std::move(listener)});
        return lastId_;
    }
    void remove(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    // Calls every listener once over a copy of the list.
    void callAll() const {
        const std::vector<Entry> pass = entries_;
        for (const Entry& e : pass)
            if (e.fn) e.fn();
    }

private:
    struct Entry {
        int id;
        GlobalAudioPlayer::Listener fn;
    };
    std::vector<Entry> entries_;
    int lastId_ = 0;
};

struct State {
    std::unique_ptr<VoicePlayer> voicePlayer;
    bool voicePlayerFailed = false;
    bool resettingVoicePlayer = false;  // the player's own reports of a reset are not news
    GlobalAudioPlayer::VoicePlayerFactory voiceFactory;
    ListenerList playbackChangedListeners;
    ListenerList modeChangedListeners;
    std::unique_ptr<NotificationSoundPlayer> notificationPlayer;
    bool notificationBusy = false;
    GlobalAudioPlayer::PlayerFactory factory;
    // Changes when the state is reset: a request that outlived it stops there.
    quint64 epoch = 0;
    bool playing = false;
    std::optional<QString> currentMessageId;
};

State& state() {
    static State* s = new State();  // outlives the application object on purpose
    return *s;
}

GlobalAudioPlayer::PlayerCreation createPlayer() {
    const State& s = state();
    return s.factory ? s.factory() : makeSoundEffectPlayer();
}

// Waits for one report of the player: the awaited one, a failure, the
// player's end or the allowance running out, whichever comes first. Gives
// nothing on success, else the error.
class PlayerWait {
public:
    enum class For { Stop, Start };

    PlayerWait(NotificationSoundPlayer* player, For what, int allowanceMs, QUrl source = {})
        : player_(player), what_(what), allowanceMs_(allowanceMs), source_(std::move(source)) {}
    // Copyable only for the coroutine machinery, before it suspends: a copy
    // holds no connection and no timer yet.
    ~PlayerWait() { release(); }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        if (!player_) {
            done_ = true;
            error_ = QStringLiteral("通知播放器不可用");
            return false;
        }
        handle_ = handle;
        suspending_ = true;
        NotificationSoundPlayer* p = player_.data();
        if (what_ == For::Stop)
            connections_.push_back(QObject::connect(p, &NotificationSoundPlayer::stopped, [this] { finish({}); }));
        else
            connections_.push_back(QObject::connect(p, &NotificationSoundPlayer::started, [this] { finish({}); }));
        connections_.push_back(
            QObject::connect(p, &NotificationSoundPlayer::failed, [this](const QString& e) { finish(e); }));
        connections_.push_back(
            QObject::connect(p, &QObject::destroyed, [this] { finish(QStringLiteral("通知播放器已释放")); }));
        timer_ = Clock::instance().singleShot(std::chrono::milliseconds(allowanceMs_), nullptr, [this] {
            finish(what_ == For::Stop ? QStringLiteral("停止通知声音超时") : QStringLiteral("通知声音启动超时"));
        });
        if (what_ == For::Stop)
            p->stop();
        else
            p->play(source_);
        suspending_ = false;
        return !done_;  // a report inside the call resumes at once
    }
    std::optional<QString> await_resume() { return error_; }

private:
    void finish(std::optional<QString> error) {
        if (done_) return;
        done_ = true;
        error_ = std::move(error);
        release();
        if (!suspending_) handle_.resume();
    }
    void release() {
        for (const auto& c : connections_) QObject::disconnect(c);
        connections_.clear();
        timer_.cancel();
    }

    QPointer<NotificationSoundPlayer> player_;
    For what_;
    int allowanceMs_;
    QUrl source_;
    std::coroutine_handle<> handle_;
    std::vector<QMetaObject::Connection> connections_;
    ClockTimer timer_;
    bool suspending_ = false;
    bool done_ = false;
    std::optional<QString> error_;
};

}  // namespace

void GlobalAudioPlayer::initNotificationPlayer() {
    State& s = state();
    if (s.notificationPlayer) return;
    PlayerCreation created = createPlayer();
    if (!created.player) {
        Log::w(QStringLiteral("预创建通知播放器失败: ") + created.error);
        return;
    }
    s.notificationPlayer = std::move(created.player);
    Log::i(QStringLiteral("通知播放器已创建"));
}

QCoro::Task<> GlobalAudioPlayer::playNotification() {
    if (state().notificationBusy) co_return;
    state().notificationBusy = true;
    const quint64 epoch = state().epoch;

    const std::optional<QString> failure = co_await playNotificationWithPlayer();
    if (state().epoch != epoch) co_return;
    if (failure) {
        Log::w(QStringLiteral("播放通知声音失败: ") + *failure);
        if (tryRebuildNotificationPlayer()) {
            const std::optional<QString> retry = co_await playNotificationWithPlayer();
            if (state().epoch != epoch) co_return;
            if (!retry) {
                state().notificationBusy = false;
                co_return;
            }
            Log::w(QStringLiteral("重建后播放仍然失败: ") + *retry);
        }
        playNotificationFallback();
    }
    state().notificationBusy = false;
}

QCoro::Task<std::optional<QString>> GlobalAudioPlayer::playNotificationWithPlayer() {
    QPointer<NotificationSoundPlayer> player = state().notificationPlayer.get();
    if (!player || player->isDisposed()) co_return QStringLiteral("通知播放器不可用");
    if (player->isPlaying()) {
        PlayerWait stopping(player.data(), PlayerWait::For::Stop, kStopAllowanceMs);
        const std::optional<QString> stopError = co_await stopping;
        if (stopError) co_return stopError;
    }
    PlayerWait starting(player.data(), PlayerWait::For::Start, kStartAllowanceMs, getDesktopNotificationSource());
    const std::optional<QString> startError = co_await starting;
    if (startError) co_return startError;
    Log::d(QStringLiteral("通知声音已播放"));
    co_return std::nullopt;
}

bool GlobalAudioPlayer::tryRebuildNotificationPlayer() {
    if (secondaryWindowCreated) {
        Log::w(QStringLiteral("已创建过子窗口，不重建通知播放器"));
        return false;
    }
    PlayerCreation created = createPlayer();
    if (!created.player) {
        Log::w(QStringLiteral("重建通知播放器失败: ") + created.error);
        return false;
    }
    state().notificationPlayer = std::move(created.player);
    Log::i(QStringLiteral("通知播放器已重建"));
    return true;
}

void GlobalAudioPlayer::playNotificationFallback() {}

VoicePlayer* GlobalAudioPlayer::instance() {
    State& s = state();
    if (s.voicePlayerFailed) return nullptr;
    if (s.voicePlayer) return s.voicePlayer.get();
    VoicePlayerCreation created = s.voiceFactory ? s.voiceFactory() : makeMediaVoicePlayer();
    if (!created.player) {
        s.voicePlayerFailed = true;
        Log::e(QStringLiteral("创建语音播放器失败: ") + created.error);
        return nullptr;
    }
    s.voicePlayer = std::move(created.player);
    attachPlayerLifecycle(s.voicePlayer.get());
    return s.voicePlayer.get();
}

void GlobalAudioPlayer::attachPlayerLifecycle(VoicePlayer* player) {
    // Made once and never replaced, so there is no earlier pair to cancel.
    QObject::connect(player, &VoicePlayer::stateChanged, player, [](VoicePlayer::State playerState) {
        if (state().resettingVoicePlayer) return;
        switch (playerState) {
        case VoicePlayer::State::Playing:
            setPlaybackState(state().currentMessageId.has_value(), state().currentMessageId);
            break;
        case VoicePlayer::State::Paused: setPlaybackState(false, state().currentMessageId); break;
        case VoicePlayer::State::Stopped:
        case VoicePlayer::State::Completed:
        case VoicePlayer::State::Disposed: setPlaybackState(false, std::nullopt); break;
        }
    });
    QObject::connect(player, &VoicePlayer::completed, player, [] {
        if (!state().resettingVoicePlayer) setPlaybackState(false, std::nullopt);
    });
}

void GlobalAudioPlayer::resetPlayer() {
    State& s = state();
    if (!s.voicePlayer) return;
    s.resettingVoicePlayer = true;
    s.voicePlayer->release();
    s.resettingVoicePlayer = false;
}

std::optional<QString> GlobalAudioPlayer::startVoice(const QString& messageId, const QUrl& source) {
    VoicePlayer* player = instance();
    if (!player) return std::nullopt;
    resetPlayer();
    setPlaybackState(true, messageId);
    std::optional<QString> error = player->play(source);
    if (error) setPlaybackState(false, std::nullopt);
    return error;
}

QCoro::Task<std::optional<QString>> GlobalAudioPlayer::play(QString messageId, QString url) {
    Log::d(QStringLiteral("播放语音: ") + FileUrlUtil::forLog(url));
    co_return startVoice(messageId, QUrl(url));
}

QCoro::Task<std::optional<QString>> GlobalAudioPlayer::playLocal(QString messageId, QString path) {
    co_return startVoice(messageId, QUrl::fromLocalFile(path));
}

QCoro::Task<> GlobalAudioPlayer::pause() {
    VoicePlayer* player = instance();
    if (!player) {
        setPlaybackState(false, std::nullopt);
        co_return;
    }
    player->pause();
    setPlaybackState(false, state().currentMessageId);
}

QCoro::Task<> GlobalAudioPlayer::stop() {
    // Reads no instance: stopping never creates the player.
    State& s = state();
    if (s.voicePlayer) s.voicePlayer->stop();
    setPlaybackState(false, std::nullopt);
    co_return;
}

void GlobalAudioPlayer::setPlaybackState(bool playing, std::optional<QString> messageId) {
    State& s = state();
    if (s.playing == playing && s.currentMessageId == messageId) return;
    s.playing = playing;
    s.currentMessageId = std::move(messageId);
    s.playbackChangedListeners.callAll();
}

int GlobalAudioPlayer::addPlaybackChangedListener(Listener listener) {
    return state().playbackChangedListeners.add(std::move(listener));
}

void GlobalAudioPlayer::removePlaybackChangedListener(int id) { state().playbackChangedListeners.remove(id); }

int GlobalAudioPlayer::addModeChangedListener(Listener listener) {
    return state().modeChangedListeners.add(std::move(listener));
}

void GlobalAudioPlayer::removeModeChangedListener(int id) { state().modeChangedListeners.remove(id); }

void GlobalAudioPlayer::notifyModeChanged() { state().modeChangedListeners.callAll(); }

void GlobalAudioPlayer::setVoicePlayerFactory(VoicePlayerFactory factory) {
    state().voiceFactory = std::move(factory);
}

bool GlobalAudioPlayer::isPlaying() { return state().playing; }

std::optional<QString> GlobalAudioPlayer::currentMessageId() { return state().currentMessageId; }

bool GlobalAudioPlayer::hasNotificationPlayer() { return state().notificationPlayer != nullptr; }

bool GlobalAudioPlayer::isNotificationBusy() { return state().notificationBusy; }

void GlobalAudioPlayer::setNotificationPlayerFactory(PlayerFactory factory) { state().factory = std::move(factory); }

void GlobalAudioPlayer::resetForTest() {
    State& s = state();
    const quint64 epoch = s.epoch + 1;
    s = State();
    s.epoch = epoch;
}

}  // namespace velora
