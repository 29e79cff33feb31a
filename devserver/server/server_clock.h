#pragma once

#include <QtGlobal>

#include <memory>

namespace velora {
class Clock;
}

namespace velora::devserver {

// The server's notion of "now": the process clock plus an offset that the
// control API can set, so tests can move expiries without waiting. The
// control API can also hold the process clock at one moment, the chat
// service's included, so that tests can give messages the same second.
class ServerClock {
public:
    ServerClock();
    ~ServerClock();
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    qint64 nowMs() const;
    qint64 nowSecs() const { return nowMs() / 1000; }
    qint64 offsetMs() const { return offsetMs_; }
    void setOffsetMs(qint64 offset) { offsetMs_ = offset; }

    // Every reading of the process clock gives `atMs` (before the offset)
    // until release(); timers keep running meanwhile.
    void hold(qint64 atMs);
    void release();
    bool isHeld() const { return held_ != nullptr; }

private:
    qint64 offsetMs_ = 0;
    Clock* beneath_ = nullptr;  // the process clock before the hold
    std::unique_ptr<Clock> held_;
};

}  // namespace velora::devserver
