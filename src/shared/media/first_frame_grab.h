#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace velora {

// Plays a video silently until its first frame arrives, the media proves
// unreadable, or the player fails; then reports once. Made by the multimedia
// module.
class FirstFrameGrab : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a media backend is there to play the video.
    virtual bool available() const = 0;
    virtual void start() = 0;

Q_SIGNALS:
    // The first frame, or a null image when there is none.
    void finished(QImage frame);
};

}  // namespace velora
