/*
 * Provides a preview player driven by hand and a factory that hands such players to the code under
 * test. Commands from a view are stored in public fields and counters, which a test reads back;
 * the test in turn sets fields and calls becomeReady() or reachEnd() to play the part of the media
 * backend.
 */
#pragma once

#include "features/chat/presentation/widgets/preview_views/preview_player.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace velora::test {

// A player that does what it is told and reports only when the test says so.
class FakePreviewPlayer : public PreviewPlayer {
public:
    void open(const QUrl& source) override { opened = source; }
    // The one command that emits: listeners run inside this call and already see isPlaying() as
    // true.
    void play() override {
        playing = true;
        ++plays;
        Q_EMIT updated();
    }
    void pause() override {
        playing = false;
        ++pauses;
    }
    void stop() override { playing = false; }
    void seek(qint64 positionMs) override {
        position = positionMs;
        seeks.append(positionMs);
    }
    void setVolume(float value) override { volume = value; }
    bool isPlaying() const override { return playing; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    qint64 bufferedMs() const override { return buffered; }
    QImage frame() const override { return picture; }

    // The length is stored before the signal, so a slot that asks for durationMs() gets the new
    // value.
    void becomeReady(qint64 lengthMs) {
        duration = lengthMs;
        Q_EMIT ready();
    }
    void reachEnd() {
        position = duration;
        playing = false;
        Q_EMIT updated();
    }

    QUrl opened;
    bool playing = false;
    qint64 position = 0;
    qint64 duration = 0;
    qint64 buffered = 0;
    float volume = 1;
    int plays = 0;
    int pauses = 0;
    QList<qint64> seeks;
    QImage picture;
};

// Hands out fake players and keeps a pointer to each (null once freed).
struct FakePlayers {
    QList<QPointer<FakePreviewPlayer>> made;
    // The returned function captures this, so the FakePlayers object must stay in place while the
    // factory is in use.
    PreviewPlayerFactory factory() {
        return [this]() -> std::unique_ptr<PreviewPlayer> {
            auto player = std::make_unique<FakePreviewPlayer>();
            made.append(player.get());
            return player;
        };
    }
    // Null when no player was made, and also when the newest one has been freed.
    FakePreviewPlayer* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

}  // namespace velora::test
