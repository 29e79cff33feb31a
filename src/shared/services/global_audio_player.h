#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// The player of the short notification sound. Its reports come on later turns
// of the event loop, never inside a call.
class NotificationSoundPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDisposed() const = 0;
    virtual bool isPlaying() const = 0;
    // Stops the sound; stopped() follows, also when nothing was playing.
    virtual void stop() = 0;
    // Starts `source`: started() once it sounds, or failed().
    virtual void play(const QUrl& source) = 0;

Q_SIGNALS:
    void started();
    void stopped();
    void failed(const QString& error);
};

// The player of voice messages. Its state reports may come inside a call
// (stop, pause) or later (the end of the sound, a failure to load).
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused, Completed, Disposed };

    using QObject::QObject;

    // Starts `source` (an http(s) URL or a local file URL) from its start.
    // The reason when it cannot be started; nothing once it is starting.
    virtual std::optional<QString> play(const QUrl& source) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Stops and lets go of the current source.
    virtual void release() = 0;

Q_SIGNALS:
    void stateChanged(velora::VoicePlayer::State state);
    void completed();
};

// The shared audio player of voice messages and the notification sound.
//
// The notification sound has its own player. The main window creates it
// right after its first frame rather than during start-up (creating the
// audio device costs start-up time); a sound asked for before that finds no
// player, builds one and plays.
class GlobalAudioPlayer {
public:
    // Raised by the desktop window manager after it created a secondary
    // window; nothing lowers it. While it is up, a failed notification player
    // is not rebuilt.
    static inline bool secondaryWindowCreated = false;

    // Our own short chime, embedded with the notification service's assets.
    static inline const QUrl kNotificationSource = QUrl(QStringLiteral("qrc:/assets/sounds/notification.wav"));
    static constexpr int kStopAllowanceMs = 1000;
    static constexpr int kStartAllowanceMs = 3000;

    // A new notification player, or the reason none could be made.
    struct PlayerCreation {
        std::unique_ptr<NotificationSoundPlayer> player;
        QString error;
    };
    using PlayerFactory = std::function<PlayerCreation()>;

    // Creates the notification player when there is none; a failure is
    // logged and leaves it absent.
    static void initNotificationPlayer();
    // Plays the notification sound once. Dropped while an earlier request
    // still runs; a failure rebuilds the player once (unless a secondary
    // window was created) and tries again. Errors are only logged.
    static QCoro::Task<> playNotification();

    // ---- voice messages: one player for every voice message of the window ----

    // A new voice player, or the reason none could be made.
    struct VoicePlayerCreation {
        std::unique_ptr<VoicePlayer> player;
        QString error;
    };
    using VoicePlayerFactory = std::function<VoicePlayerCreation()>;
    using Listener = std::function<void()>;

    // The voice player, created on first use; nullptr once creating it has
    // failed (logged once, never tried again).
    static VoicePlayer* instance();
    // Plays `url` (or the local file at `path`) from its start as the audio of
    // `messageId`, in place of whatever the player held. The reason when it
    // could not start (the playback state is then reset, and the message was
    // never reported playing); nothing without a player.
    static QCoro::Task<std::optional<QString>> play(QString messageId, QString url);
    static QCoro::Task<std::optional<QString>> playLocal(QString messageId, QString path);
    static QCoro::Task<> pause();
    // Stops the voice player when there is one and resets the playback state
    // to not playing and no message.
    static QCoro::Task<> stop();
    static bool isPlaying();
    static std::optional<QString> currentMessageId();
    // Sets the playback state; the playback-changed listeners hear of a change.
    static void setPlaybackState(bool playing, std::optional<QString> messageId);

    // Listeners, called in the order added, over a copy of the list taken
    // before the first call: one removed during a pass is still called in that
    // pass, one added is first called in the next. The id removes it.
    static int addPlaybackChangedListener(Listener listener);
    static void removePlaybackChangedListener(int id);
    static int addModeChangedListener(Listener listener);
    static void removeModeChangedListener(int id);
    // Tells the voice bubbles that the output mode changed (they redraw).
    static void notifyModeChanged();

    // Tests: how voice players are made (nullptr restores Qt Multimedia).
    static void setVoicePlayerFactory(VoicePlayerFactory factory);

    static bool hasNotificationPlayer();
    static bool isNotificationBusy();

    // Tests: how notification players are made (nullptr restores QSoundEffect).
    static void setNotificationPlayerFactory(PlayerFactory factory);
    // Tests: forgets the players, the listeners and every flag but
    // secondaryWindowCreated.
    static void resetForTest();

private:
    static void attachPlayerLifecycle(VoicePlayer* player);
    static void resetPlayer();
    static std::optional<QString> startVoice(const QString& messageId, const QUrl& source);
    static QCoro::Task<std::optional<QString>> playNotificationWithPlayer();
    static bool tryRebuildNotificationPlayer();
    static void playNotificationFallback();
    static QUrl getDesktopNotificationSource() { return kNotificationSource; }
};

}  // namespace velora
