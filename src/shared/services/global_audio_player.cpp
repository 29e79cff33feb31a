#include "shared/services/global_audio_player.h"

#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>

#include <coroutine>
#include <vector>

namespace velora {

namespace {

// The notification player over QSoundEffect, which plays short WAV sounds
// with little latency.
class SoundEffectPlayer final : public NotificationSoundPlayer {
public:
    SoundEffectPlayer() {
        connect(&effect_, &QSoundEffect::playingChanged, this, [this] {
            if (effect_.isPlaying())
                Q_EMIT started();
            else
                Q_EMIT stopped();
        });
        connect(&effect_, &QSoundEffect::statusChanged, this, [this] {
            if (effect_.status() == QSoundEffect::Error) Q_EMIT failed(QStringLiteral("无法加载通知声音"));
        });
    }
    bool isDisposed() const override { return false; }
    bool isPlaying() const override { return effect_.isPlaying(); }
    void stop() override {
        if (effect_.isPlaying())
            effect_.stop();
        else
            QMetaObject::invokeMethod(this, [this] { Q_EMIT stopped(); }, Qt::QueuedConnection);
    }
    void play(const QUrl& source) override {
        if (effect_.source() != source) effect_.setSource(source);
        if (effect_.status() == QSoundEffect::Error) {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(QStringLiteral("无法加载通知声音")); },
                                      Qt::QueuedConnection);
            return;
        }
        effect_.play();  // waits for the sound to load when it is not loaded yet
    }

private:
    QSoundEffect effect_;
};

GlobalAudioPlayer::PlayerCreation makeSoundEffectPlayer() {
    if (QMediaDevices::audioOutputs().isEmpty()) return {nullptr, QStringLiteral("没有可用的音频输出设备")};
    return {std::make_unique<SoundEffectPlayer>(), QString()};
}

struct State {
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

QCoro::Task<> GlobalAudioPlayer::stop() {
    // The voice player comes with the voice bubble; until then only the
    // playback state is reset.
    State& s = state();
    s.playing = false;
    s.currentMessageId.reset();
    co_return;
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
