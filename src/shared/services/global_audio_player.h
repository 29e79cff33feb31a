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

    // Stops the voice player when there is one and resets the playback state
    // to not playing and no message.
    static QCoro::Task<> stop();
    static bool isPlaying();
    static std::optional<QString> currentMessageId();

    static bool hasNotificationPlayer();
    static bool isNotificationBusy();

    // Tests: how notification players are made (nullptr restores QSoundEffect).
    static void setNotificationPlayerFactory(PlayerFactory factory);
    // Tests: forgets the players and every flag but secondaryWindowCreated.
    static void resetForTest();

private:
    static QCoro::Task<std::optional<QString>> playNotificationWithPlayer();
    static bool tryRebuildNotificationPlayer();
    static void playNotificationFallback();
    static QUrl getDesktopNotificationSource() { return kNotificationSource; }
};

}  // namespace velora
