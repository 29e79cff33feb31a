// Read reports of the messages that arrive in the open chat: receipts and the
// conversation's read mark, gathered over a slice of work.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/message_manager.h"
#include "domain/chat/temp_message_id.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"

#include <QMetaObject>

#include <utility>

namespace velora {

namespace {
const QString kLog = QStringLiteral("[Chat] ");
}  // namespace

void ChatNotifier::reportReadLater(const ChatMessage& message) { reportReadLater(QList<ChatMessage>{message}); }

void ChatNotifier::reportReadLater(const QList<ChatMessage>& messages) {
    readMarkWanted_ = true;
    for (const ChatMessage& m : messages)
        if (!m.isSelf() && !isTempMessageId(m.msgId())) unreportedReceiptIds_.append(m.msgId());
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
            co_await markConversationAsRead(conversationID_);
            if (!guard) co_return;
            continue;
        }
        const QStringList ids = std::exchange(unreportedReceiptIds_, {});
        const SdkCode sent = co_await MessageManager::sendMessageReadReceipts(ids);
        if (!guard) co_return;
        if (sent.ok()) {
            refusals = 0;
            linkDown = false;
            continue;
        }
        // Kept in front of whatever arrived meanwhile.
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
