// Read reports of the messages that arrive in the open chat: receipts and the
// conversation's read mark, gathered over a slice of work.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/message_manager.h"
#include "domain/chat/temp_message_id.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"

#include <QMetaObject>

#include <algorithm>

#include <utility>

namespace velora {

namespace {
const QString kLog = QStringLiteral("[Chat] ");

// Refusals of receipts that no retry changes: the message is gone or no
// longer shown to this user, or this user left the group.
bool isFinalRefusal(int code) {
    return code == SDK_ERR_MESSAGE_NOT_FOUND || code == SDK_ERR_INVALID_PARAMETERS ||
           code == SDK_ERR_NOT_GROUP_MEMBER || code == SDK_ERR_GROUP_NOT_FOUND || code == SDK_ERR_GROUP_DISMISSED;
}
void logFinalRefusal(qsizetype count, const SdkCode& refusal) {
    Log::w(kLog + QStringLiteral("receipts of %1 messages refused for good: code=%2 ").arg(count).arg(refusal.code) +
           refusal.desc);
}
}  // namespace

bool ChatNotifier::asksReceipt(const ChatMessage& message) {
    return !message.isSelf() && !isTempMessageId(message.msgId()) && message.needReadReceipt();
}

std::optional<ReadPosition> ChatNotifier::readPositionOf(const ChatMessage& message) {
    if (message.isSelf() || isTempMessageId(message.msgId()) || message.seqNumber() <= 0) return std::nullopt;
    return ReadPosition{message.timestamp(), message.seqNumber()};
}

std::optional<ReadPosition> ChatNotifier::newestReadPosition(const QList<ChatMessage>& messages) {
    std::optional<ReadPosition> newest;
    for (const ChatMessage& m : messages)
        if (const std::optional<ReadPosition> at = readPositionOf(m); at && (!newest || *newest < *at)) newest = at;
    return newest;
}

void ChatNotifier::raiseReadUpTo(std::optional<ReadPosition> at) {
    if (at && (!readUpTo_ || *readUpTo_ < *at)) readUpTo_ = at;
}

bool ChatNotifier::listReachesUnread() const {
    const ChatState& s = state();
    if (s.unreadCount <= 0 || !s.hasMore) return true;
    const ReadCursor cursor = readCursor();
    if (cursor.reachesRead(s.messages)) return true;
    // The count is of the newest messages of the other side that may be
    // unread: a list that ends at the newest and holds as many holds them all.
    if (s.hasNewer) return false;
    const auto listed = std::count_if(s.messages.cbegin(), s.messages.cend(),
                                      [&cursor](const ChatMessage& m) { return cursor.mayBeUnread(m); });
    return listed >= cursor.unreadCount;
}

void ChatNotifier::reportListed(const QList<ChatMessage>& fresh) {
    if (!unreadReached_ && listReachesUnread()) {
        // Everything listed from the oldest unread message on is reported
        // with this page, and the mark follows.
        unreadReached_ = true;
        reportReadLater(state().messages);
        return;
    }
    reportReadLater(fresh);
}

QCoro::Task<ChatNotifier::ReceiptsOutcome> ChatNotifier::deliverReceipts(QStringList ids) {
    ReceiptsOutcome outcome;
    if (ids.isEmpty()) co_return outcome;
    outcome.code = co_await MessageManager::sendMessageReadReceipts(ids);
    if (outcome.code.ok()) co_return outcome;
    if (!isFinalRefusal(outcome.code.code)) {
        outcome.unsent = ids;
        co_return outcome;
    }
    logFinalRefusal(ids.size(), outcome.code);
    outcome.code = SdkCode{};
    if (ids.size() == 1) co_return outcome;
    // One refused id refuses its whole call: the others go one by one.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        QStringList alone;
        alone.append(ids.at(i));
        const SdkCode one = co_await MessageManager::sendMessageReadReceipts(alone);
        if (one.ok() || isFinalRefusal(one.code)) continue;
        outcome.code = one;
        outcome.unsent = ids.mid(i);
        co_return outcome;
    }
    co_return outcome;
}

void ChatNotifier::reportReadLater(const ChatMessage& message) { reportReadLater(QList<ChatMessage>{message}); }

void ChatNotifier::reportReadLater(const QList<ChatMessage>& messages) {
    readMarkWanted_ = true;
    for (const ChatMessage& m : messages)
        if (asksReceipt(m)) unreportedReceiptIds_.append(m.msgId());
    raiseReadUpTo(newestReadPosition(messages));
    if (readReportsQueued_) return;
    readReportsQueued_ = true;
    // After the frames of this slice: the rest of the burst joins this report.
    QMetaObject::invokeMethod(
        this,
        [this] {
            auto sending = sendReadReports();  // runs on by itself
            Q_UNUSED(sending);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> ChatNotifier::sendReadReports() {
    const CallGuard guard(this);
    int refusals = 0;     // of the ids in front, by the service
    bool linkDown = false;  // the last call found no link
    while (readMarkWanted_ || !unreportedReceiptIds_.isEmpty()) {
        if (unreportedReceiptIds_.isEmpty()) {
            // Every receipt before it went out: the conversation is read up
            // to here, unless something came after the chat was left. While
            // a first load runs, older unread messages may still want their
            // receipts: the mark waits for the load, and goes with its own.
            readMarkWanted_ = false;
            if (released_ && arrivedSinceLeft_) continue;
            if (firstLoadsRunning_ > 0) {
                markHeldForLoad_ = true;
                continue;
            }
            // Up to the newest message reported, and only once the list
            // reaches back to the oldest unread one: a message the service
            // took after these, or one never listed, stays unread.
            if (!unreadReached_ || !readUpTo_) continue;
            co_await markConversationAsRead(conversationID_, *readUpTo_);
            if (!guard) co_return;
            continue;
        }
        const QStringList taken = std::exchange(unreportedReceiptIds_, {});
        const ReceiptsOutcome outcome = co_await deliverReceipts(taken);
        if (!guard) co_return;
        const SdkCode& sent = outcome.code;
        if (outcome.unsent.isEmpty()) {
            refusals = 0;
            linkDown = false;
            continue;
        }
        // Kept in front of whatever arrived meanwhile.
        const QStringList& ids = outcome.unsent;
        unreportedReceiptIds_ = ids + unreportedReceiptIds_;
        if (sent.code == SDK_ERR_NETWORK) {
            // No link (or none that answered): they wait for it, however
            // long it is down, and go out once it is back.
            if (!std::exchange(linkDown, true))
                Log::w(kLog + QStringLiteral("receipts of %1 messages of %2 wait for the link: ")
                                  .arg(ids.size())
                                  .arg(conversationID_) +
                       sent.desc);
        } else {
            Log::w(kLog + QStringLiteral("sending receipts of %1 messages of %2 failed (try %3 of %4): code=%5 ")
                              .arg(ids.size())
                              .arg(conversationID_)
                              .arg(refusals + 1)
                              .arg(readReportAttempts)
                              .arg(sent.code) +
                   sent.desc);
            if (++refusals >= readReportAttempts) {
                // The service will not take them: given up, and the mark may follow.
                unreportedReceiptIds_.remove(0, ids.size());
                refusals = 0;
                continue;
            }
        }
        // Again after a pause, with whatever arrived meanwhile.
        co_await Clock::instance().sleep(readReportRetryPause);
        if (!guard) co_return;
    }
    readReportsQueued_ = false;
}

}  // namespace velora
