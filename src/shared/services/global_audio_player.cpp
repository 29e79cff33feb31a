/*
 * Plays voice messages and the notification sound over one shared state, which holds a player for
 * each, the playback state and the listeners. A notification request passes through an awaitable
 * that turns the player's signals into a result, and a failed attempt may be repeated once on a
 * rebuilt player. A voice request empties the voice player, marks its message current and then
 * starts the sound. From there both the direct calls and the player's own reports end in the same
 * setter, which tells the listeners. No lock guards the state, so calls belong on one thread.
 */
#include "shared/services/global_audio_player.h"

#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include "shared/media/file_url_util.h"
#include "shared/media/multimedia_module.h"

#include <QPointer>

#include <coroutine>
#include <vector>

namespace velora {

namespace {

const QString kNoAudioModule = QStringLiteral("没有可用的音频模块");

// The players over Qt Multimedia come from the multimedia module. The objects
// made at start are these stand-ins, which load the module and make the real
// player on their first play: before that, nothing of Qt Multimedia or the
// audio libraries is in the client.
template <typename Player>
std::unique_ptr<Player> makeFromModule(const char* name) {
    using Make = Player* (*)();
    // The cast is unchecked: the function exported under this name must take no arguments and
    // return a new Player, which the caller then owns. A name that does not resolve gives an empty
    // pointer.
    const auto make = reinterpret_cast<Make>(MultimediaModule::resolve(name));
    return std::unique_ptr<Player>(make ? make() : nullptr);
}

class DeferredNotificationPlayer final : public NotificationSoundPlayer {
public:
    bool isDisposed() const override { return player_ && player_->isDisposed(); }
    bool isPlaying() const override { return player_ && player_->isPlaying(); }
    void stop() override {
        if (player_)
            player_->stop();
        else
            QMetaObject::invokeMethod(this, [this] { Q_EMIT stopped(); }, Qt::QueuedConnection);
    }
    void play(const QUrl& source) override {
        if (!player()) {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(kNoAudioModule); }, Qt::QueuedConnection);
            return;
        }
        player_->play(source);
    }

private:
    NotificationSoundPlayer* player() {
        if (player_) return player_.get();
        player_ = makeFromModule<NotificationSoundPlayer>("veloraMakeNotificationSoundPlayer");
        if (!player_) return nullptr;
        connect(player_.get(), &NotificationSoundPlayer::started, this, &NotificationSoundPlayer::started);
        connect(player_.get(), &NotificationSoundPlayer::stopped, this, &NotificationSoundPlayer::stopped);
        connect(player_.get(), &NotificationSoundPlayer::failed, this, &NotificationSoundPlayer::failed);
        return player_.get();
    }

    std::unique_ptr<NotificationSoundPlayer> player_;
};

class DeferredVoicePlayer final : public VoicePlayer {
public:
    std::optional<QString> play(const QUrl& source) override {
        // Checked before the module is asked for, so an empty or malformed address loads nothing.
        if (!source.isValid() || source.isEmpty()) return QStringLiteral("无效的音频地址");
        if (!player()) return kNoAudioModule;
        return player_->play(source);
    }
    void pause() override {
        // Before the first play there is nothing to pause, and no state report follows either;
        // callers have to set the playback state themselves. Stop and release behave the same way.
        if (player_) player_->pause();
    }
    void stop() override {
        if (player_) player_->stop();
    }
    void release() override {
        if (player_) player_->release();
    }

private:
    VoicePlayer* player() {
        if (player_) return player_.get();
        player_ = makeFromModule<VoicePlayer>("veloraMakeVoicePlayer");
        if (!player_) return nullptr;
        connect(player_.get(), &VoicePlayer::stateChanged, this, &VoicePlayer::stateChanged);
        connect(player_.get(), &VoicePlayer::completed, this, &VoicePlayer::completed);
        return player_.get();
    }

    std::unique_ptr<VoicePlayer> player_;
};

GlobalAudioPlayer::PlayerCreation makeSoundEffectPlayer() { return {std::make_unique<DeferredNotificationPlayer>(), QString()}; }

GlobalAudioPlayer::VoicePlayerCreation makeMediaVoicePlayer() { return {std::make_unique<DeferredVoicePlayer>(), QString()}; }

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
        // The copy lets a listener add or remove entries while the pass runs without upsetting the
        // iteration.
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
    // Sticky: once set, instance() gives nullptr until the state is reset.
    bool voicePlayerFailed = false;
    bool resettingVoicePlayer = false;  // the player's own reports of a reset are not news
    GlobalAudioPlayer::VoicePlayerFactory voiceFactory;
    ListenerList playbackChangedListeners;
    ListenerList modeChangedListeners;
    std::unique_ptr<NotificationSoundPlayer> notificationPlayer;
    // Held from the start of a notification request to its end, the retry included, so requests
    // never overlap.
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

}  // namespace

// Waits for one report of the player: the awaited one, a failure, the
// player's end or the allowance running out, whichever comes first. Gives
// nothing on success, else the error. (Not file-local: the play coroutine
// keeps one.)
class PlayerWait {
public:
    enum class For { Stop, Start };

    PlayerWait(NotificationSoundPlayer* player, For what, int allowanceMs, QUrl source = {})
        : player_(player), what_(what), allowanceMs_(allowanceMs), source_(std::move(source)) {}
    // Copyable only for the coroutine machinery, before it suspends: a copy
    // holds no connection and no timer yet.
    ~PlayerWait() { release(); }

    bool await_ready() const noexcept { return false; }
    // Connects first and calls the player afterwards, so a report made inside the call is not
    // missed. Returning false resumes the coroutine at once, with the error or success already
    // stored.
    bool await_suspend(std::coroutine_handle<> handle) {
        if (!player_) {
            done_ = true;
            error_ = QStringLiteral("通知播放器不可用");
            return false;
        }
        handle_ = handle;
        // While this is set, finish() only records the outcome. Resuming from inside the call
        // could end the coroutine and destroy this object while the lines below still use it.
        suspending_ = true;
        NotificationSoundPlayer* p = player_.data();
        if (what_ == For::Stop)
            connections_.push_back(QObject::connect(p, &NotificationSoundPlayer::stopped, [this] { finish({}); }));
        else
            connections_.push_back(QObject::connect(p, &NotificationSoundPlayer::started, [this] { finish({}); }));
        connections_.push_back(
            QObject::connect(p, &NotificationSoundPlayer::failed, [this](const QString& e) { finish(e); }));
        // A player destroyed during the wait can send no other report, so its end counts as the
        // failure.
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
    // The first report wins and later ones are ignored. An empty error means success.
    void finish(std::optional<QString> error) {
        if (done_) return;
        done_ = true;
        error_ = std::move(error);
        // Connections and timer go before the resume, which may destroy this object; for the same
        // reason nothing may follow the resume.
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
    // Taken before the first wait, to be compared after each one.
    const quint64 epoch = state().epoch;

    const std::optional<QString> failure = co_await playNotificationWithPlayer();
    // A different epoch means the state this request marked busy has been replaced. It leaves
    // without clearing the flag, which may by now belong to a newer request.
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
    // A request ends once its sound has started, not when it is over, so the next one may find the
    // earlier sound still running. It is stopped, and the stop confirmed, before the new start.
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
    // Assigned only after creation succeeded, so a failed rebuild keeps the old player. The
    // assignment destroys the old one, and pointers to it must not be kept.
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
        // Only a factory that gives no player leads here; a module that fails to load is reported
        // by each play() instead.
        s.voicePlayerFailed = true;
        Log::e(QStringLiteral("创建语音播放器失败: ") + created.error);
        return nullptr;
    }
    s.voicePlayer = std::move(created.player);
    attachPlayerLifecycle(s.voicePlayer.get());
    return s.voicePlayer.get();
}

// Translates the player's reports into the playback state. The player is also the context object,
// so both connections end with it.
void GlobalAudioPlayer::attachPlayerLifecycle(VoicePlayer* player) {
    // Made once and never replaced, so there is no earlier pair to cancel.
    QObject::connect(player, &VoicePlayer::stateChanged, player, [](VoicePlayer::State playerState) {
        if (state().resettingVoicePlayer) return;
        switch (playerState) {
        case VoicePlayer::State::Playing:
            // Playing counts only while a message is current: a late report after stop() has
            // cleared the message leaves the state at not playing.
            setPlaybackState(state().currentMessageId.has_value(), state().currentMessageId);
            break;
        case VoicePlayer::State::Paused: setPlaybackState(false, state().currentMessageId); break;
        case VoicePlayer::State::Stopped:
        case VoicePlayer::State::Completed:
        case VoicePlayer::State::Disposed: setPlaybackState(false, std::nullopt); break;
        }
    });
    QObject::connect(player, &VoicePlayer::completed, player, [] {
        // A player may report the end both here and as the Completed state; the second finds
        // nothing changed and the listeners hear it once.
        if (!state().resettingVoicePlayer) setPlaybackState(false, std::nullopt);
    });
}

// Empties the player for the next sound while keeping its reports from the listeners. The flag
// covers only reports made inside release(); one that arrives later is handled as news.
void GlobalAudioPlayer::resetPlayer() {
    State& s = state();
    if (!s.voicePlayer) return;
    s.resettingVoicePlayer = true;
    s.voicePlayer->release();
    s.resettingVoicePlayer = false;
}

// Going from playing "a" to "b", the listeners hear of not playing "b" and then of playing "b",
// with no message-less step between. If the player reports Playing inside the call, the last
// setter finds the state already right and stays silent.
std::optional<QString> GlobalAudioPlayer::startVoice(const QString& messageId, const QUrl& source) {
    VoicePlayer* player = instance();
    if (!player) return std::nullopt;
    resetPlayer();
    // The message is current before its sound starts, so that the player's
    // report of the start (which may come inside the call) names it; it
    // counts as playing only once the start went through: a voice message
    // that never sounded stays unplayed.
    setPlaybackState(false, messageId);
    std::optional<QString> error = player->play(source);
    if (error) {
        setPlaybackState(false, std::nullopt);
        return error;
    }
    // Unless the player already reported its end or a failure inside the call.
    if (state().currentMessageId == messageId) setPlaybackState(true, messageId);
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> GlobalAudioPlayer::play(QString messageId, QString url) {
    Log::d(QStringLiteral("播放语音: ") + FileUrlUtil::forLog(url));
    co_return startVoice(messageId, QUrl(url));
}

QCoro::Task<std::optional<QString>> GlobalAudioPlayer::playLocal(QString messageId, QString path) {
    // A plain path must not be parsed as a URL: "C:/a.wav" would be read as having the scheme "c".
    co_return startVoice(messageId, QUrl::fromLocalFile(path));
}

QCoro::Task<> GlobalAudioPlayer::pause() {
    // Unlike stop(), this creates the player when there is none yet.
    VoicePlayer* player = instance();
    if (!player) {
        setPlaybackState(false, std::nullopt);
        co_return;
    }
    player->pause();
    // Set here as well because the player may send no report. The id is read after the call, so a
    // message the player cleared meanwhile does not come back.
    setPlaybackState(false, state().currentMessageId);
}

QCoro::Task<> GlobalAudioPlayer::stop() {
    // Reads no instance: stopping never creates the player.
    if (state().voicePlayer) state().voicePlayer->stop();
    setPlaybackState(false, std::nullopt);
    co_return;
}

void GlobalAudioPlayer::setPlaybackState(bool playing, std::optional<QString> messageId) {
    State& s = state();
    // Both values are compared, so a new message counts as a change even when playing stays the
    // same. Repeated reports end here.
    if (s.playing == playing && s.currentMessageId == messageId) return;
    s.playing = playing;
    s.currentMessageId = std::move(messageId);
    // Called after both fields are stored, so a listener that asks isPlaying() or
    // currentMessageId() gets the new values.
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
    // Takes effect at the next creation only: a voice player already made stays in use, and an
    // earlier failure still blocks a new one.
    state().voiceFactory = std::move(factory);
}

bool GlobalAudioPlayer::isPlaying() { return state().playing; }

std::optional<QString> GlobalAudioPlayer::currentMessageId() { return state().currentMessageId; }

bool GlobalAudioPlayer::hasNotificationPlayer() { return state().notificationPlayer != nullptr; }

bool GlobalAudioPlayer::isNotificationBusy() { return state().notificationBusy; }

// An existing notification player stays; the factory is asked at the next creation or rebuild.
void GlobalAudioPlayer::setNotificationPlayerFactory(PlayerFactory factory) { state().factory = std::move(factory); }

void GlobalAudioPlayer::resetForTest() {
    State& s = state();
    // Worked out before the assignment below, which puts the counter back to 0. Carrying it on, as
    // 0, 1, 2, gives each reset a number that no earlier request holds.
    const quint64 epoch = s.epoch + 1;
    s = State();
    s.epoch = epoch;
}

}  // namespace velora
