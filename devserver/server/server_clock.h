#pragma once

#include <QtGlobal>

namespace velora::devserver {

// The server's notion of "now": the process clock plus an offset that the
// control API can set, so tests can move expiries without waiting.
class ServerClock {
public:
    qint64 nowMs() const;
    qint64 nowSecs() const { return nowMs() / 1000; }
    qint64 offsetMs() const { return offsetMs_; }
    void setOffsetMs(qint64 offset) { offsetMs_ = offset; }

private:
    qint64 offsetMs_ = 0;
};

}  // namespace velora::devserver
