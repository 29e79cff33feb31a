/*
 * Draws a voice message as an icon with its length and plays or pauses it on a click. Playback
 * belongs to one shared player: syncPlaybackState compares the player's current message with this
 * one, and the result drives the wave animation and the played mark. A click resolves a source
 * first, which may mean fetching an online URL; a successful fetch also starts a download for a
 * local copy. Fetching and downloading suspend, and meanwhile the widget can be destroyed or given
 * another message, so both check for that before storing a result.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/audio_message.h"

#include "im/im_managers/message_manager.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/media/file_url_util.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/global_audio_player.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace velora {

namespace {

constexpr Clock::Ms kWaveFrame{50};
constexpr int kMinDurationWidth = 20;
constexpr int kMaxDurationWidth = 165;

}  // namespace

// Three pixels a second within fixed limits: 5 seconds would be 15 and is raised to 20, 10 seconds
// gives 30, and from 55 seconds on the width stays at 165.
int AudioMessage::durationWidth(std::optional<int> duration) {
    if (!duration || *duration < 1) return kMinDurationWidth;
    return std::clamp(*duration * 3, kMinDurationWidth, kMaxDurationWidth);
}

// A missing, zero or negative length is shown as 1 second.
QString AudioMessage::durationText(std::optional<int> duration) {
    const int seconds = duration && *duration > 0 ? *duration : 1;
    return QString::number(seconds) + QLatin1Char('"');
}

double AudioMessage::waveMaskFraction(double v) {
    if (v < 0.25) return 0.7;
    if (v < 0.5) return 0.4;
    if (v < 0.75) return 0.0;
    return 0.7;
}

AudioMessage::AudioMessage(ChatMessage message, bool isSelf, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), isSelf_(isSelf), spinner_(new Spinner(iconColor(), 12, this)) {
    setCursor(Qt::PointingHandCursor);
    // Must precede placeSpinner, which reads the new width to find the icon's slot on own
    // messages.
    setFixedSize(sizeHint());
    spinner_->hide();
    placeSpinner();
    initAudioPlayer();
    loadLocalAudio();
    // These listeners are plain callbacks that Qt does not drop with the widget. The destructor
    // removes them by their stored handles, and the QPointer turns a late call into nothing.
    QPointer<AudioMessage> self(this);
    modeListener_ = GlobalAudioPlayer::addModeChangedListener([self] {
        if (self) self->onModeChanged();
    });
    playbackListener_ = GlobalAudioPlayer::addPlaybackChangedListener([self] {
        if (self) self->syncPlaybackState();
    });
    // The message may already be playing when its bubble is created, so the state is read once
    // without waiting for a change.
    syncPlaybackState(true);
}

AudioMessage::~AudioMessage() {
    GlobalAudioPlayer::removeModeChangedListener(modeListener_);
    GlobalAudioPlayer::removePlaybackChangedListener(playbackListener_);
    QObject::disconnect(stateSubscription_);
    QObject::disconnect(completionSubscription_);
    if (waveFrames_) waveFrames_->cancel();
}

void AudioMessage::setMessage(ChatMessage message) {
    const bool otherId = message.msgId() != message_.msgId();
    message_ = std::move(message);
    setFixedSize(sizeHint());
    placeSpinner();
    // Whether this bubble is playing depends on the message id, so a new id needs a fresh
    // comparison.
    if (otherId) syncPlaybackState(true);
    update();
}

QSize AudioMessage::sizeHint() const {
    return QSize(kIconWidth + kGap + durationWidth(message_.audioDuration()), kIconHeight);
}

QColor AudioMessage::iconColor() const { return isSelf_ ? QColor(Qt::white) : QColor(Qt::black); }

void AudioMessage::placeSpinner() {
    const int slotX = isSelf_ ? width() - kIconWidth : 0;
    // Centres the 12-pixel spinner in the icon's slot, at the right edge for own messages and at
    // the left for others.
    spinner_->move(slotX + (kIconWidth - 12) / 2, (kIconHeight - 12) / 2);
}

void AudioMessage::initAudioPlayer() {
    if (subscribed_) return;
    VoicePlayer* player = GlobalAudioPlayer::instance();
    // With no player yet, subscribed_ stays false and a later call can still connect; once it is
    // true, repeated calls add no second connection.
    if (!player) return;
    subscribed_ = true;
    stateSubscription_ = connect(player, &VoicePlayer::stateChanged, this, [this] { syncPlaybackState(); });
    completionSubscription_ = connect(player, &VoicePlayer::completed, this, [this] { syncPlaybackState(); });
}

void AudioMessage::loadLocalAudio() {
    if (message_.msgId().isEmpty()) return;
    const std::optional<QString> path = MediaStorageService::getAudioPath(message_.msgId(), message_.timestamp());
    if (!path) return;
    cachedAudioPath_ = path;
    Log::d(QStringLiteral("找到本地音频: ") + *path);
}

std::optional<QString> AudioMessage::effectiveAudioUrl() const {
    // A sound path is a local file only for a message sent from this device;
    // anywhere else it is data from another device or user.
    const std::optional<QString>& own = message_.audioUrl();
    // The file must still exist, so a deleted recording falls through to the other sources. After
    // it come the online URL, if one has been fetched, and then the cached copy.
    if (message_.isFromThisDevice() && own && !own->isEmpty() && QFileInfo(*own).isFile()) return own;
    if (onlineUrl_ && !onlineUrl_->isEmpty()) return onlineUrl_;
    if (cachedAudioPath_) return cachedAudioPath_;
    return std::nullopt;
}

bool AudioMessage::isLocalFile() const {
    const std::optional<QString> source = effectiveAudioUrl();
    if (!source) return false;
    const std::optional<QString>& own = message_.audioUrl();
    // Works by comparing the chosen source with the two local candidates; a fetched URL equals
    // neither and is played as online audio.
    return (message_.isFromThisDevice() && own && !own->isEmpty() && *source == *own) ||
           (cachedAudioPath_ && *source == *cachedAudioPath_);
}

QCoro::Task<> AudioMessage::togglePlayPause() {
    const QString id = message_.msgId();
    std::optional<QString> source = effectiveAudioUrl();
    if (!source) {
        // A click during a running fetch is dropped, not queued; the click that began the fetch
        // goes on to play.
        if (urlLoading_) {
            Log::w(QStringLiteral("音频地址获取中，请稍候"));
            co_return;
        }
        const CallGuard guard(this);
        co_await fetchOnlineAudioUrl();
        // The guard has to be tested first, as message_ is gone with the widget. A different id
        // means the click was meant for another message.
        if (!guard || message_.msgId() != id) co_return;
        // The fetch reports through onlineUrl_, not a return value, so the source is resolved
        // again; a failed fetch leaves it empty.
        source = effectiveAudioUrl();
        if (!source) {
            Log::w(QStringLiteral("没有可播放的音频: ") + id);
            co_return;
        }
    }
    if (source->isEmpty()) {
        Log::w(QStringLiteral("音频地址为空: ") + id);
        co_return;
    }
    if (playing_) {
        // No resume: the next tap starts the message from its beginning.
        co_await GlobalAudioPlayer::pause();
        GlobalAudioPlayer::setPlaybackState(false, std::nullopt);
        co_return;
    }
    // Decided before the next suspension, from the same state as the source, so the two agree even
    // if the message changes while the other one is being stopped.
    const bool local = isLocalFile();
    const CallGuard guard(this);
    const std::optional<QString> current = GlobalAudioPlayer::currentMessageId();
    // Only another message is stopped first; with none current, or this one, playing starts
    // directly.
    if (current && *current != id) {
        co_await GlobalAudioPlayer::stop();
        if (!guard) co_return;
    }
    const std::optional<QString> failed =
        local ? co_await GlobalAudioPlayer::playLocal(id, *source) : co_await GlobalAudioPlayer::play(id, *source);
    // The result holds the error text, and an empty optional means success. The log needs no
    // widget, but the toast does, hence the guard there.
    if (!failed) co_return;
    Log::w(QStringLiteral("播放语音失败: ") + *failed);
    // Nothing sounds: the message stays unplayed, and the person learns why.
    if (guard) ToastUtils::showCenterToast(this, QStringLiteral("语音播放失败：") + *failed);
}

QCoro::Task<> AudioMessage::fetchOnlineAudioUrl() {
    // One fetch at a time, and none once a URL is held.
    if (onlineUrl_ || urlLoading_) co_return;
    const QString id = message_.msgId();
    urlLoading_ = true;
    spinner_->show();
    update();
    const CallGuard guard(this);
    const SdkResult<SdkMessage> result = co_await MessageManager::getMessageOnlineUrl(id);
    if (!guard) co_return;
    // The loading state is cleared before the id is compared; otherwise a message change during
    // the fetch would leave the spinner running and the icon hidden.
    urlLoading_ = false;
    spinner_->hide();
    update();
    if (message_.msgId() != id) co_return;
    if (!result.ok() || !result.data) {
        Log::w(QStringLiteral("获取音频在线URL失败: ") + result.desc);
        co_return;
    }
    const QString url = result.data->soundElem ? result.data->soundElem->url : QString();
    if (url.isEmpty()) {
        Log::e(QStringLiteral("获取音频在线URL失败: 没有音频地址"));
        co_return;
    }
    // Rejected before it is stored, so an address that is not a web URL reaches neither the player
    // nor the download.
    if (!isWebUrl(url)) {
        Log::e(QStringLiteral("获取音频在线URL失败: 不支持的地址 ") + FileUrlUtil::forLog(url));
        co_return;
    }
    onlineUrl_ = url;
    onlineSize_ = result.data->soundElem->dataSize;
    Log::i(QStringLiteral("获取音频在线URL成功: ") + FileUrlUtil::forLog(url));
    // Not awaited, so a click that waited for the URL can start playing while the copy is still
    // being saved.
    downloadAudio();
}

QCoro::Task<> AudioMessage::downloadAudio() {
    if (cachedAudioPath_) co_return;
    // The nested call made by the fetch finds onlineUrl_ set and skips this branch. Returning
    // afterwards keeps the outer call from starting a second download.
    if (!onlineUrl_ && !urlLoading_) {
        // A successful fetch starts its own download.
        co_await fetchOnlineAudioUrl();
        co_return;
    }
    if (!onlineUrl_ || onlineUrl_->isEmpty()) {
        Log::w(QStringLiteral("没有音频地址，无法下载"));
        co_return;
    }
    const QString id = message_.msgId();
    const CallGuard guard(this);
    const std::optional<QString> path =
        co_await MediaStorageService::downloadAudio(id, message_.timestamp(), *onlineUrl_, onlineSize_);
    // A file that arrives after the message has changed belongs to the old id and must not become
    // this one's cached copy.
    if (!guard || message_.msgId() != id) co_return;
    if (!path) {
        Log::w(QStringLiteral("下载音频失败: ") + id);
        co_return;
    }
    cachedAudioPath_ = path;
    Log::i(QStringLiteral("音频下载成功: ") + *path);
    // Emitted after the path is stored, so a receiver can already use the local copy.
    Q_EMIT cachedAudioReady();
}

void AudioMessage::syncPlaybackState(bool building) {
    const std::optional<QString> current = GlobalAudioPlayer::currentMessageId();
    // Both conditions count: a paused player may still name this message, and a running one may be
    // playing another.
    const bool now = current && *current == message_.msgId() && GlobalAudioPlayer::isPlaying();
    // Acts only on the change from silent to playing, and only for received messages, so repeated
    // signals during playback do not mark again.
    if (!playing_ && now && !isSelf_) {
        // Marking writes to the chat state, so during construction it is put off to a microtask.
        // The id is compared there because the message can be replaced in between.
        if (building)
            microtask(this, [this, id = message_.msgId()] {
                if (message_.msgId() == id) markAudioAsPlayed();
            });
        else
            markAudioAsPlayed();
    }
    playing_ = now;
    if (playing_)
        startWaves();
    else
        stopWaves();
    update();
}

void AudioMessage::markAudioAsPlayed() {
    const LocalMessageData local = LocalMessageData::fromJsonString(message_.localCustomData().value_or(QString()));
    // An already marked message causes no further write, even when it is replayed.
    if (local.isAudioPlayed) return;
    // The container found from this widget is preferred and the root one is the fallback; with
    // neither, the mark is skipped and playback is unaffected.
    ProviderContainer* container = ProviderContainer::of(this);
    if (!container) container = ProviderContainer::root();
    if (!container) {
        Log::w(QStringLiteral("标记语音已播放失败: 没有状态容器"));
        return;
    }
    const QString data = local.copyWith({.isAudioPlayed = true}).toJsonString();
    container->read(chatProvider, message_.conversationID())->updateLocalCustomData(message_.msgId(), data);
}

void AudioMessage::onModeChanged() { update(); }

void AudioMessage::startWaves() {
    // State signals can repeat during playback; keeping the first start time prevents the wave
    // from jumping back.
    if (waveStartMs_) return;
    waveStartMs_ = Clock::instance().nowMs();
    waveFrames_ = Clock::instance().repeat(kWaveFrame, this, [this] { update(); });
}

void AudioMessage::stopWaves() {
    if (waveFrames_) waveFrames_->cancel();
    waveFrames_.reset();
    // Clearing the start time marks the animation as stopped and lets the next one begin at phase
    // 0.
    waveStartMs_.reset();
}

double AudioMessage::waveValue() const {
    if (!waveStartMs_) return 0;
    const qint64 elapsed = Clock::instance().nowMs() - *waveStartMs_;
    // Keeps only the position within the current cycle: one and a quarter periods after the start
    // gives 0.25.
    return double(elapsed % kWavePeriod.count()) / double(kWavePeriod.count());
}

void AudioMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF slot(isSelf_ ? width() - kIconWidth : 0, 0, kIconWidth, kIconHeight);
    // The spinner occupies the same slot, so the icon is left out while the URL is loading.
    if (!urlLoading_) paintPlayingIcon(p, slot);

    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(iconColor());
    const int labelWidth = durationWidth(message_.audioDuration());
    const QRectF label(isSelf_ ? 0 : kIconWidth + kGap, 0, labelWidth, kIconHeight);
    p.drawText(label, int(Qt::AlignVCenter | (isSelf_ ? Qt::AlignRight : Qt::AlignLeft)),
               durationText(message_.audioDuration()));
}

void AudioMessage::paintPlayingIcon(QPainter& p, const QRectF& slot) const {
    const QPixmap icon = messageIcon(MessageIcons::audio, QSize(kIconWidth, kIconHeight), iconColor(),
                                     devicePixelRatioF());
    p.save();
    if (isSelf_) {
        // Mirrored: the waves open to the left.
        p.translate(slot.left() + slot.width(), slot.top());
        p.scale(-1, 1);
        p.drawPixmap(QPointF(0, 0), icon);
    } else {
        p.drawPixmap(slot.topLeft(), icon);
    }
    p.restore();
    if (!playing_) return;
    // The waves are not drawn separately: a strip in the bubble's colour covers the outer ones. In
    // a slot 20 wide, 0.7 hides 14 pixels, from the left on own messages because the icon is
    // mirrored, otherwise from the right.
    const double covered = waveMaskFraction(waveValue());
    if (covered <= 0) return;
    const qreal w = slot.width() * covered;
    const QRectF mask = isSelf_ ? QRectF(slot.left(), slot.top(), w, slot.height())
                                : QRectF(slot.right() - w, slot.top(), w, slot.height());
    p.fillRect(mask, isSelf_ ? BubbleColors::ownBubble : BubbleColors::peerBubble);
}

void AudioMessage::mouseReleaseEvent(QMouseEvent* event) {
    // A press that slides off the bubble before release does not count as a click. The coroutine
    // is not awaited and finishes on its own.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) togglePlayPause();
}

}  // namespace velora
