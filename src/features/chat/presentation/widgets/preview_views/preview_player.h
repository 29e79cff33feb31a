#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace velora {

// The video player behind the video preview: one source, its frames as
// pictures, its position and length in milliseconds. Tests use a fake.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the source; ready() or failed() follows.
    virtual void open(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setVolume(float volume) = 0;

    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    // How far the source is loaded (the length for a local file).
    virtual qint64 bufferedMs() const = 0;
    // The newest frame (null before the first).
    virtual QImage frame() const = 0;

Q_SIGNALS:
    void ready();
    void failed(const QString& error);
    // Position, length, playing state or buffering changed.
    void updated();
    void frameChanged();
};

using PreviewPlayerFactory = std::function<std::unique_ptr<PreviewPlayer>()>;

// The platform's player: decoded frames through a video sink, sound through
// the default output. Nullptr when the multimedia module cannot be loaded.
std::unique_ptr<PreviewPlayer> createMediaPreviewPlayer();

}  // namespace velora
