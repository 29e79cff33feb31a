/*
 * Runs one restartable wait per reply: each progress signal may move the phase, then cancels the
 * wait and starts one with that phase's limit. An optional total deadline runs beside it and is
 * not restarted by progress. Both end in fire(), and finishing cancels both.
 */
#include "core/network/reply_timeout.h"

#include <QNetworkReply>

namespace velora {

ReplyTimeout* ReplyTimeout::watch(QNetworkReply* reply, std::chrono::milliseconds limit) {
    return new ReplyTimeout(reply, Limits{limit, limit, limit});
}

ReplyTimeout* ReplyTimeout::watch(QNetworkReply* reply, Limits limits) { return new ReplyTimeout(reply, limits); }

// The reply is the QObject parent, so it deletes the watcher and callers of watch() must not.
ReplyTimeout::ReplyTimeout(QNetworkReply* reply, Limits limits) : QObject(reply), reply_(reply), limits_(limits) {
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this]() { restart(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        // Only Connect may move to Send, so an upload signal that arrives after the request was
        // sent cannot turn Receive back.
        if (sent > 0 && phase_ == Phase::Connect) phase_ = Phase::Send;
        restart();
    });
    connect(reply, &QNetworkReply::requestSent, this, [this]() {
        phase_ = Phase::Receive;
        restart();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this]() {
        phase_ = Phase::Receive;
        restart();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) {
        phase_ = Phase::Receive;
        restart();
    });
    connect(reply, &QNetworkReply::finished, this, [this]() {
        timer_.cancel();
        deadline_.cancel();
    });
    if (!reply->isFinished()) restart();
}

void ReplyTimeout::limitTotal(std::chrono::milliseconds total) {
    // A repeated call replaces the earlier deadline and counts from now.
    deadline_.cancel();
    if (!reply_ || reply_->isFinished() || timedOut_) return;
    deadline_ = Clock::instance().singleShot(total, this, [this]() {
        if (!reply_ || reply_->isFinished() || timedOut_) return;
        // Set before fire(), because abort() makes the reply finish and its handlers may ask at
        // once.
        overran_ = true;
        fire();
    });
}

std::chrono::milliseconds ReplyTimeout::currentLimit() const {
    switch (phase_) {
    case Phase::Connect: return limits_.connect;
    case Phase::Send: return limits_.send;
    case Phase::Receive: return limits_.receive;
    }
    return limits_.receive;
}

void ReplyTimeout::restart() {
    timer_.cancel();
    if (!reply_ || reply_->isFinished() || timedOut_) return;
    timer_ = Clock::instance().singleShot(currentLimit(), this, [this]() { fire(); });
}

void ReplyTimeout::fire() {
    if (!reply_ || reply_->isFinished()) return;
    timedOut_ = true;
    reply_->abort();
}

}  // namespace velora
