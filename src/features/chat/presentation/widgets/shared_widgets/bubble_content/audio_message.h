#pragma once

#include "domain/chat/chat_message.h"
#include "platform/clock/clock.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

class Spinner;

// The content of a voice-message bubble: the sound icon and the duration. A
// tap plays the message on the shared voice player from its start, or stops
// it; the waves turn while it plays. A received message is marked as played
// when its playback starts; one whose sound cannot start stays unplayed, and a
// toast says why.
//
// Where the sound comes from, first that applies: the message's own file
// (only for a message sent from this device), the online URL fetched from
// the chat service, the copy in the media cache.
class AudioMessage : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Ms kWavePeriod{2000};
    static constexpr int kIconWidth = 16;
    static constexpr int kIconHeight = 20;
    static constexpr int kGap = 7;

    AudioMessage(ChatMessage message, bool isSelf, QWidget* parent = nullptr);
    ~AudioMessage() override;

    // The row hands over a new message.
    void setMessage(ChatMessage message);

    // The label's box: 20 for no duration or under a second, else 3 points a
    // second within 20 to 165.
    static int durationWidth(std::optional<int> duration);
    // Whole seconds and a double quote; 1 for none or 0.
    static QString durationText(std::optional<int> duration);
    // The share of the icon's width covered while playing, at wave clock `v` (0 to 1).
    static double waveMaskFraction(double v);

    // Plays or stops this message.
    QCoro::Task<> togglePlayPause();

    bool isPlaying() const { return playing_; }
    bool isUrlLoading() const { return urlLoading_; }
    // The wave clock, 0 to 1; 0 while not playing.
    double waveValue() const;
    std::optional<QString> effectiveAudioUrl() const;
    bool isLocalFile() const;
    const std::optional<QString>& cachedAudioPath() const { return cachedAudioPath_; }
    const std::optional<QString>& onlineUrl() const { return onlineUrl_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The cached copy was found or downloaded.
    void cachedAudioReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initAudioPlayer();
    void loadLocalAudio();
    QCoro::Task<> fetchOnlineAudioUrl();
    QCoro::Task<> downloadAudio();
    // Follows the shared player; `building`: called while the bubble is
    // built or handed its message, when a message found playing is marked
    // played only once that call is over.
    void syncPlaybackState(bool building = false);
    void markAudioAsPlayed();
    void onModeChanged();
    void paintPlayingIcon(QPainter& painter, const QRectF& slot) const;
    void startWaves();
    void stopWaves();
    QColor iconColor() const;
    void placeSpinner();

    ChatMessage message_;
    bool isSelf_;
    bool playing_ = false;
    bool subscribed_ = false;
    QMetaObject::Connection stateSubscription_;
    QMetaObject::Connection completionSubscription_;
    std::optional<qint64> waveStartMs_;
    std::optional<ClockTimer> waveFrames_;
    std::optional<QString> cachedAudioPath_;
    std::optional<QString> onlineUrl_;
    // The size the sound declares alongside its online URL: it bounds the
    // download.
    std::optional<qint64> onlineSize_;
    bool urlLoading_ = false;
    int playbackListener_ = 0;
    int modeListener_ = 0;
    Spinner* spinner_;
};

}  // namespace velora
