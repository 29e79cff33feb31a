// Read reports of the messages that arrive in the open chat: receipts and the
// conversation's read mark, gathered over a slice of work.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/message_manager.h"
#include "domain/chat/temp_message_id.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"

#include <QMetaObject>

#include <utility>

namespace velora {

namespace {
const QString kLog = QStringLiteral("[Chat] ");
}  // namespace

void ChatNotifier::reportReadLater(const ChatMessage& message) {
    readMarkWanted_ = true;
    if (!message.isSelf() && !isTempMessageId(message.msgId())) unreportedReceiptIds_.append(message.msgId());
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
    int attempts = 0;
    while (readMarkWanted_ || !unreportedReceiptIds_.isEmpty()) {
        if (std::exchange(readMarkWanted_, false)) {
            co_await markConversationAsRead(conversationID_);
            if (!guard) co_return;
        }
        const QStringList ids = std::exchange(unreportedReceiptIds_, {});
        if (ids.isEmpty()) continue;
        const SdkCode sent = co_await MessageManager::sendMessageReadReceipts(ids);
        if (!guard) co_return;
        if (sent.ok()) {
            attempts = 0;
            continue;
        }
        Log::w(kLog + QStringLiteral("sending receipts of %1 messages of %2 failed (try %3 of %4): code=%5 ")
                          .arg(ids.size())
                          .arg(conversationID_)
                          .arg(attempts + 1)
                          .arg(readReportAttempts)
                          .arg(sent.code) +
               sent.desc);
        if (++attempts >= readReportAttempts) {
            attempts = 0;
            continue;
        }
        // Again after a pause, with whatever arrived meanwhile.
        unreportedReceiptIds_ = ids + unreportedReceiptIds_;
        co_await Clock::instance().sleep(readReportRetryPause);
        if (!guard) co_return;
    }
    readReportsQueued_ = false;
}

}  // namespace velora
