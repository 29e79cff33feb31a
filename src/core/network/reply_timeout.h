#pragma once

#include "platform/clock/clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class QNetworkReply;

namespace velora {

// Gives up a network reply that makes no progress for `limit`: it marks the
// time-out and aborts the reply (which Qt then reports as a cancellation, so
// the mark is what tells a time-out from a cancel). Any progress (connecting,
// bytes sent, request sent, headers or bytes received) starts the wait anew.
// Runs on the Clock, so tests drive it on virtual time. Lives as a child of
// the reply.
class ReplyTimeout : public QObject {
    Q_OBJECT
public:
    enum class Phase { Connect, Send, Receive };
    // The wait allowed in each phase.
    struct Limits {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds send;
        std::chrono::milliseconds receive;
    };

    // The same limit for every phase.
    static ReplyTimeout* watch(QNetworkReply* reply, std::chrono::milliseconds limit);
    static ReplyTimeout* watch(QNetworkReply* reply, Limits limits);

    // Also gives the reply up once `total` has passed since this call, however
    // steadily it progresses (a sender that trickles). The mark is the same.
    void limitTotal(std::chrono::milliseconds total);

    bool timedOut() const { return timedOut_; }
    // Whether it was the total limit that gave the reply up.
    bool overran() const { return overran_; }
    // The phase the reply was in when it timed out.
    Phase phase() const { return phase_; }

private:
    ReplyTimeout(QNetworkReply* reply, Limits limits);
    std::chrono::milliseconds currentLimit() const;
    void restart();
    void fire();

    QPointer<QNetworkReply> reply_;
    Limits limits_;
    ClockTimer timer_;
    ClockTimer deadline_;
    Phase phase_ = Phase::Connect;
    bool timedOut_ = false;
    bool overran_ = false;
};

}  // namespace velora
