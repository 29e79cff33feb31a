#pragma once

#include "im/im_listener/im_state_holders.h"
#include "im/im_managers/message_manager.h"
#include "features/chat/presentation/providers/chat_state.h"
#include "features/chat/presentation/providers/read_cursor.h"
#include "domain/chat/rich_text_message.h"
#include "domain/conversation/read_position.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/chat_sdk/sdk_result.h"
#include "platform/clock/clock.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "shared/media/file_upload_util.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velora {

class ChatUploadProgress;
class ProviderContainer;

// One piece of the chat input as sent: a text, or the path of a local image.
struct RichTextInputPiece {
    enum class Kind { text, image };
    Kind kind = Kind::text;
    QString value;
};

// The chat state of one conversation, kept from its first read until
// sign-out: loaded messages, paging, the located and highlighted message,
// the unread divider and the locally deleted messages.
class ChatNotifier : public Notifier<ChatState> {
    Q_OBJECT
public:
    ChatNotifier(ProviderContainer& container, QString conversationID, QObject* parent = nullptr);
    ~ChatNotifier() override;

    static constexpr int firstLoadBatch = 20;     // per request, and what a first load tries to show
    static constexpr int loadMoreDefault = 20;
    static constexpr int unreadSearchBatch = 50;  // older pages read to find the unread divider
    static constexpr int refreshBatch = 20;       // newer messages per refresh
    static constexpr int catchUpBatch = 100;      // per further page while a refresh catches up
    static constexpr int recentReceiptCount = 20; // own sent messages whose receipts a refresh reads again
    static constexpr int readReportAttempts = 5;  // tries of one receipts call
    static constexpr std::chrono::seconds readReportRetryPause{3};
    static constexpr std::chrono::seconds refreshPeriod{7};

    const QString& conversationID() const { return conversationID_; }

    // ---- loading and paging ----
    // The first load: the newest messages (at least 20 shown when history
    // has them), optimistic messages still being sent carried over, the unread
    // divider, receipts sent and the conversation marked read. Resets the
    // located message.
    QCoro::Task<> reloadMessages();
    // Older messages before the oldest loaded one; nothing while a page loads
    // or when history is exhausted.
    QCoro::Task<> loadMoreMessages(int count = loadMoreDefault);
    // Forgets the list after the history was cleared elsewhere.
    void clearMessages();
    // The chat's title (a friend's new remark, a group's new name).
    void updateShowName(const QString& name);
    // The conversation's unread count and read position when it is opened;
    // given before the first load, which places the unread divider by them.
    void setUnreadInfo(int unreadCount, std::optional<qint64> readTimestamp, std::optional<qint64> readSequence);

    // ---- refresh and receipts ----
    // Refreshes every 7 s while the chat is open (a running refresh is replaced).
    void startHeartbeat();
    // One refresh: every newer message (paged on until the service has no
    // more), the receipts of recent own messages, and the conversation marked
    // read when the service answered with messages. Skipped before the first
    // load and during it; asked while one runs, it follows that one once,
    // from the newest message listed when it was asked.
    QCoro::Task<> syncNewMessages();
    // The link to the service was lost: until a refresh has paged to the
    // newest message, refreshes start from the newest message listed now,
    // whatever arrives live meanwhile, so that what the service stored
    // while the link was down is listed.
    void linkLost();
    // Whether a change of the message concerns the chat: it is listed, or a
    // page of history that may hold it is on its way.
    bool followsMessage(const QString& msgID) const { return !pagesOnTheirWay_.isEmpty() || isLoaded(msgID); }
    // A receipt event: an absent value leaves its field.
    void updateMessageReadCounts(const QString& msgID, std::optional<bool> isPeerRead, std::optional<int> readCount,
                                 std::optional<int> unreadCount);

    // ---- incoming updates ----
    // Takes one message pushed in or sent elsewhere into the loaded list:
    // false before the first load, for call bookkeeping, a message already
    // listed and one deleted here. With `isMarkAsRead` the conversation is
    // marked read and another user's message gets its receipt.
    bool addMessage(const SdkMessage& message, bool isMarkAsRead = true);
    // The same for a message built already.
    bool addMessage(const ChatMessage& message, bool isMarkAsRead = true);
    // Replaces a listed message by `newMsg` (dropping a copy of it already
    // listed) or changes its status, local integer and revoker. A revoke
    // marks the quotes of the message and hands it to the pinned-message
    // removal.
    void updateMessageStatus(const QString& msgID, const ImMessageStatusUpdate& update);
    // Sets the status and forgets the message's upload progress.
    void updateMessageStatusAndProgress(const QString& msgID, int status);
    // Sets the message's device-local text here and in the SDK.
    QCoro::Task<> updateLocalCustomData(QString msgID, QString data);
    void markVideoDownloaded(const QString& msgID, const QString& filePath);
    // The messages inside a merged-forward message; nothing on failure.
    QCoro::Task<std::optional<QList<ChatMessage>>> downloadMergerMessage(QString msgID);
    // What the change being reported now did to the list, for watchers that
    // follow it without comparing the lists: how many messages were added
    // after the newest one listed, with nothing else changed; 0 for any other
    // change. Read while changed() is being emitted.
    int appendedAtNewest() const { return appendedAtNewest_; }
    // The status an upload placeholder (rich text, file, video) should show,
    // read from its payload, its age and what this process knows of its
    // upload. Other messages come back unchanged.
    ChatMessage fixPlaceholderMessageStatus(const ChatMessage& message);


    // Shared by every chat of the process, never emptied: messages whose
    // object-store upload runs, placeholders sent from this process, and
    // uploads already reported as interrupted. The sending side keeps the
    // first two.
    static QSet<QString>& activeCosUploads();
    static QSet<QString>& locallyInitiatedMsgIds();
    static QSet<QString>& interruptedHandled();

    // ---- sending ----
    // Each send shows its message at once under a temporary id (status 1;
    // mentions and replies 2) and puts the service's answer in its place:
    // the sent message, or the failed one with the error code as its local
    // integer. The sent message, or nothing on failure.
    QCoro::Task<std::optional<ChatMessage>> sendTextMessage(QString text);
    // Mentions exist only in group chats; elsewhere the text goes out plain.
    QCoro::Task<std::optional<ChatMessage>> sendAtMessage(QStringList atUserList, QString text);
    QCoro::Task<std::optional<ChatMessage>> replyMessage(ChatMessage quoted, QString text);
    QCoro::Task<std::optional<ChatMessage>> replyAtMessage(QStringList atUserList, ChatMessage quoted, QString text);
    // An image the SDK uploads with the message. A quote travels in the
    // cloud custom data only: the optimistic bubble shows none.
    QCoro::Task<std::optional<ChatMessage>> sendImageMessage(QString imagePath,
                                                             std::optional<QuoteMessage> quoteMessage = std::nullopt);
    // A file of any kind: a placeholder carrying the local path goes out at
    // once, the file is uploaded to the object store while the placeholder
    // shows its progress, and the placeholder is then changed to carry the
    // download URL. Until that change an interrupted upload is remembered in
    // the user's pending uploads. The changed message, or nothing on failure.
    QCoro::Task<std::optional<ChatMessage>> sendFileMessage(QString fileName, QString filePath, qint64 fileSize);
    // A video the same way, with its cover (`coverImagePath` when that file
    // exists, else a thumbnail of the video; none when neither can be had)
    // uploaded after it: progress runs to 90 for the video, then to 100 for
    // the cover. The sender's copy goes into the media cache.
    QCoro::Task<std::optional<ChatMessage>> sendVideoMessage(QString videoPath,
                                                             std::optional<QString> coverImagePath = std::nullopt);
    // Text mixed with local images as one rich-text message: a placeholder
    // marked pending goes out at once, the images are uploaded one after the
    // other, and the placeholder is then changed to carry their URLs (an
    // image whose file is gone, or whose upload gives no URL, keeps its local
    // path). Texts lose no-break and zero-width spaces and are trimmed;
    // empty ones are left out. Nothing is sent without a piece. A quote
    // travels in the cloud custom data only. The changed message, or nothing.
    QCoro::Task<std::optional<ChatMessage>> sendRichTextMessage(QList<RichTextInputPiece> input,
                                                                QStringList atUserList,
                                                                std::optional<QuoteMessage> quoteMessage);
    // Marks an upload placeholder failed: in the list at once; a sent one
    // also in the SDK (local integer -999999) and, through its payload, for
    // the peer and the user's other devices. A temporary id stays local.
    QCoro::Task<> markMessageCosUploadFailed(QString msgID);
    // A plain text to any conversation ("c2c_…" or "group_…"), shown in its
    // chat when that chat is held; no optimistic message. True when sent.
    QCoro::Task<bool> sendTextToConversation(QString targetConversationID, QString text);
    // The notice left in a one-to-one chat when a call was refused because
    // the peer is no two-way friend. Nothing in other chats.
    QCoro::Task<std::optional<ChatMessage>> sendCallBlockedMessage(bool isVideo);
    // Puts a send's answer in place of the optimistic message `tempID`; true
    // when the send succeeded.
    bool handleMessageSendResult(const QString& tempID, const MessageSendResult& result);
    // The title of a send's offline push: in a group the group's name; else
    // the remark the receiver gave the sender, the sender's nickname, or the
    // sender's id. `overrideGroupID` (which may be empty) and
    // `overrideReceiver` name another conversation than this chat's.
    QCoro::Task<QString> getOfflinePushSenderName(std::optional<QString> nickname, QString userID,
                                                  std::optional<QString> overrideGroupID = std::nullopt,
                                                  std::optional<QString> overrideReceiver = std::nullopt);

    static constexpr qsizetype pushTextMaxUnits = 20;

    // ---- retrying failed messages ----
    // Each answers the message sent, or nothing (logged) when it cannot be
    // sent again. A text or image the service knows is resent in place
    // (status 3, 1, then the answer's); a temporary one goes out anew as
    // plain text or a plain image, without its mentions or quote, and the
    // failed bubble leaves once the new send answered a message.
    QCoro::Task<std::optional<ChatMessage>> retryNativeMessage(QString msgID);
    // A video or file goes out anew from the local file of the user's own
    // message; when that file is gone it stays failed and its failure marking
    // is sent again. A message holding a download URL has no file to resend.
    QCoro::Task<std::optional<ChatMessage>> retryVideoMessage(QString msgID);
    QCoro::Task<std::optional<ChatMessage>> retryFileMessage(QString msgID);

    // ---- forwarding ----
    // Whether the user may not send in that group: an ordinary member while
    // the group is muted for all or their own mute has not ended. Errors
    // count as not muted (the service still refuses a muted sender).
    QCoro::Task<bool> isConversationMuted(QString conversationID);
    // Sends a copy of a message of this chat to any conversation; the copy is
    // shown there when that chat is held. False when refused or not sent.
    QCoro::Task<bool> forwardSingleMessageToConversation(QString msgID, QString targetConversationID);
    // The messages as one merged chat record with `title` and the abstract
    // lines; false for an empty list.
    QCoro::Task<bool> forwardMultipleMessagesToConversation(QStringList abstractList, QStringList msgIDList,
                                                            QString targetConversationID, QString title);

    // ---- revoke and delete ----
    // Takes a sent message back for everybody; it stays listed as revoked by
    // the user. False when the service refuses.
    QCoro::Task<bool> revokeMessage(QString msgID);
    QCoro::Task<bool> deleteMessage(QString msgID);
    // Deletes on this device and from the user's cloud history; messages
    // never sent (temporary ids) only leave the list. Nothing changes when
    // the service refuses.
    QCoro::Task<bool> deleteMessages(QStringList msgIDList);
    // A call record of the conversation with oneself (hidden everywhere);
    // only with a known own id (the profile's, else the stored login's).
    bool isSelfConversationCallMessage(const ChatMessage& message) const;

    // ---- locating messages ----
    // Rebuilds the list as a window around a message found by search: 20
    // older and up to 100 newer messages of the local store (hasNewer when
    // more newer ones remain), the message targeted and highlighted, the
    // conversation made the open one. False when it cannot be found or is
    // never shown.
    QCoro::Task<bool> searchAndLocateMessage(QString msgID, QString conversationID, std::optional<QString> keyword);
    // After a locate: the 20 local messages before the oldest loaded one.
    QCoro::Task<> loadMoreMessagesForSearch();
    // After a locate whose window ends before the newest message: the next
    // 100 local messages after the newest loaded one.
    QCoro::Task<> loadNewerMessagesForSearch();
    // Loads the newest messages (a first load) when a located window ends
    // before them; nothing otherwise.
    QCoro::Task<> returnToNewest();
    // Whether a quote's message may be jumped to; a revoked, empty or
    // unknown quote is reported through pinnedMessageNotFound.
    QCoro::Task<bool> canStartQuoteLocate(QuoteMessage quote);
    // Jumps to the quoted message, loading history until it is there; true
    // when it is loaded already.
    bool locateQuoteMessage(const QString& quotedMsgID, const QString& originMsgID);
    // The quote's origin to scroll back to when it is still loaded.
    std::optional<QString> returnToQuoteOrigin();
    // Jumps to a pinned message, loading history until it is there.
    void locateTargetMessage(const QString& msgID);
    void scrollToUnreadDivider();
    void clearUnreadState();
    void clearPinnedMessageFailure();

    static constexpr int searchOlderBatch = 20;
    static constexpr int searchNewerBatch = 100;
    static constexpr int jumpPageSize = 100;
    static constexpr std::chrono::milliseconds locateHighlight{1000};
    static constexpr std::chrono::milliseconds jumpHighlight{2000};

    // The periodic refresh: takes over `timer`, stopping a running one.
    void setHeartbeatTimer(ClockTimer timer);
    bool isHeartbeatRunning() const { return heartbeatTimer_ && heartbeatTimer_->isActive(); }
    void stopHeartbeat();

    // The chat is no longer the open one: its list lets go of every message
    // but the user's own ones still being sent from here (which a first load
    // carries over), and the chat counts as not loaded, so that what arrives
    // meanwhile is left to the first load that opening it again runs. What a
    // load, a page or a refresh still running brings in later is let go as
    // well, until the next first load or locate begins. A located or unread
    // message goes with the list; the other fields stay.
    void releaseMessages();

    // Forgets the message's upload progress (nothing for an empty id).
    void clearUploadProgress(const QString& msgID);
    // No target, no highlight time, no quote origin.
    void clearHighlight();

private:
    // Puts the sent upload placeholder in the temporary bubble's place and
    // records it as uploading; false (the bubble failed, its progress gone)
    // when the service refused it: the refused copy then keeps `localData`,
    // the device-local data it is sent again from.
    bool adoptPlaceholder(const QString& tempID, const CustomMessageSendResult& placed, const QString& localData);
    // The stages after a placeholder went out: the upload of its media and
    // the change to its final payload; the changed message, or none (the
    // placeholder then marked failed).
    QCoro::Task<std::optional<ChatMessage>> uploadVideoPlaceholder(SdkMessage placeholder, QString videoPath,
                                                                   std::optional<QString> coverImagePath);
    QCoro::Task<std::optional<ChatMessage>> uploadFilePlaceholder(SdkMessage placeholder, QString fileName,
                                                                  QString filePath, qint64 fileSize);
    QCoro::Task<std::optional<ChatMessage>> uploadRichTextPlaceholder(SdkMessage placeholder, RichTextMessage rich);
    // A placeholder the service took on a retry goes on to its upload from
    // the device-local data the refused copy kept.
    QCoro::Task<std::optional<ChatMessage>> continuePlaceholder(SdkMessage placeholder);
    // A history page of the SDK for this chat, anchored at `anchor` (none:
    // from the newest message).
    QCoro::Task<SdkResult<QList<SdkMessage>>> fetchHistory(int count, int getType, std::optional<QString> anchor);
    QCoro::Task<> loadMessages(QString conversationID);
    QCoro::Task<> fetchConversationInfo(QString conversationID);
    // Marks quotes of revoked messages, asking the service about quoted
    // messages that are not loaded; the local marks alone when that fails.
    QCoro::Task<QList<ChatMessage>> syncRevokedQuotesWithSdk(QList<ChatMessage> messages);
    // Sets the unread divider from the unread count, paging back as far as
    // it takes. Whether the list then reaches the first unread message (or
    // the start of the history): false when a page of history failed.
    QCoro::Task<bool> computeFirstUnreadMessageId();
    // Reads older pages until the list reaches back to what `cursor` finds
    // read for certain, or, for a chat never read, until it holds as many
    // unread messages as counted. False when a page failed.
    QCoro::Task<bool> seekFirstUnread(ReadCursor cursor);
    // The list with the read fields of own messages filled in (unchanged
    // before the user's id is known or when the service fails).
    QCoro::Task<QList<ChatMessage>> loadMessageReadReceipts(QList<ChatMessage> messages);
    // The refresh's work: newer messages from `anchor` (none: the newest
    // page). Whether it paged on to the newest message the service holds.
    QCoro::Task<bool> refreshFrom(std::optional<QString> anchor);
    // Where the next refresh starts: after a lost link the newest message
    // listed then, else the newest listed now.
    std::optional<QString> refreshAnchor() const;
    // The messages of a page of history that the list does not hold and that
    // were not deleted here, repaired, in order.
    QList<ChatMessage> newInList(const QList<SdkMessage>& page);
    // Puts a refresh's new messages and fresh receipts into the list as it is
    // now; gives the messages added. Without an answer only new receipts change it.
    QList<ChatMessage> applyRefresh(bool answered, const QList<ChatMessage>& arrived,
                                    const QList<ChatMessage>& refreshed);
    // Fresh copies of the newest own sent messages with their receipts.
    QCoro::Task<QList<ChatMessage>> refreshRecentMessagesReadReceipts();
    // Reports the other side's messages of the list as read; whether the
    // service took the receipts (true when there were none to send, or it
    // refused them for good).
    QCoro::Task<bool> sendMessageReadReceipts(QList<ChatMessage> messages);
    // Sends receipts of these ids. A refusal that cannot change (a message
    // the service no longer shows this user, say) is final at once: a call
    // of several is then sent one id at a time, each refused one dropped.
    // What is left unsent, with the code that stopped it.
    struct ReceiptsOutcome {
        SdkCode code;
        QStringList unsent;
    };
    static QCoro::Task<ReceiptsOutcome> deliverReceipts(QStringList ids);
    // A message the sender asked a receipt for (never an own one or a group tip).
    static bool asksReceipt(const ChatMessage& message);
    // Where a message of the other side lies for the read mark; none for an
    // own message and one the service has not numbered.
    static std::optional<ReadPosition> readPositionOf(const ChatMessage& message);
    // The newest of those among `messages`.
    static std::optional<ReadPosition> newestReadPosition(const QList<ChatMessage>& messages);
    // Moves readUpTo_ up to `at`, never back.
    void raiseReadUpTo(std::optional<ReadPosition> at);
    // Whether the list reaches back to the oldest unread message, so that a
    // mark up to what it reported counts nothing read that it never listed.
    bool listReachesUnread() const;
    // Reports what a page added; from the page that reaches the oldest
    // unread message on, the read mark follows the receipts.
    void reportListed(const QList<ChatMessage>& fresh);
    // An arrival shown in the open chat, to be reported read: its receipt
    // (another user's message) and the conversation's read mark wait for the
    // end of the current slice of work, so that a burst goes out as one mark
    // and one receipts call, with one call at a time in flight.
    void reportReadLater(const ChatMessage& message);
    // Sends what waits until nothing does: the receipts first, and the read
    // mark only once every receipt before it reached the service. A receipts
    // call refused for want of a link is sent again after a pause for as
    // long as it takes; one the service refuses, up to readReportAttempts times.
    QCoro::Task<> sendReadReports();
    // Queues the read reports of messages a refresh added (reportReadLater).
    void reportReadLater(const QList<ChatMessage>& messages);
    QCoro::Task<> markConversationAsRead(QString conversationID, ReadPosition upTo);

    // SDK messages converted, in order.
    static QList<ChatMessage> convertSorted(const QList<SdkMessage>& batch);
    // Drops call heartbeats and the call records of the conversation with oneself.
    QList<ChatMessage> filterSelfConversationCallMessages(const QList<ChatMessage>& messages) const;
    // What an older page may add to `current`: new ids that were not deleted
    // here, repaired.
    QList<ChatMessage> freshOlder(const QList<ChatMessage>& page, const QList<ChatMessage>& current);
    QString ownUserId() const;
    // The user's id as the profile holds it; empty before it is loaded.
    QString profileUserId() const;
    ReadCursor readCursor() const;
    QString userIDForSdk() const;

    // The group id for a group conversation, else nothing.
    std::optional<QString> getGroupID() const;
    // The peer of a one-to-one chat, else nothing.
    std::optional<QString> getReceiver() const;

    struct OwnProfile {
        QString userID;  // empty when the profile has none
        std::optional<QString> nickname;
        std::optional<QString> faceUrl;
    };
    OwnProfile ownProfile() const;
    // Appends an own message before its send answers.
    void appendOptimistic(const ChatMessage& optimistic);
    // Appends the optimistic text message; its temporary id.
    QString appendOptimisticText(const OwnProfile& me, const QString& text, int status,
                                 std::optional<QuoteMessage> quote);
    // The sent message when `result` reports success.
    std::optional<ChatMessage> finishSend(const QString& tempID, const MessageSendResult& result);
    // Puts `message` in place of the optimistic `tempID` (dropping a copy of
    // it already listed), carrying over its local data and local file.
    void replaceTempMessage(const QString& tempID, const ChatMessage& message, std::optional<int> overrideStatus,
                            std::optional<int> localCustomInt);
    // Stores the message's local integer in the SDK (logged when refused).
    static QCoro::Task<> writeLocalCustomInt(QString msgID, int value);
    // Removes a revoked message from its group's pinned list, once per
    // message unless a removal failed.
    QCoro::Task<> removePinnedMessageIfRevoked(QString msgID);
    // The upload progress of this conversation; nullptr while nothing watches it.
    ChatUploadProgress* progressNotifier() const;
    // Changes a sent upload placeholder to its final payload and lists the
    // result; marks it failed when the service refuses. The changed message.
    QCoro::Task<std::optional<ChatMessage>> finishUploadPlaceholder(QString placeholderID, SdkMessage placeholder,
                                                                    QJsonObject finalPayload);
    // The listed message of that id.
    std::optional<ChatMessage> listedMessage(const QString& msgID) const;
    // Drops the listed messages of that id.
    void removeMessageById(const QString& msgID);
    enum class LocalFileKind { file, video };
    struct LocalFile {
        std::optional<QString> fileName;
        std::optional<QString> path;  // only a local file of the user's own message
        std::optional<qint64> fileSize;
    };
    LocalFile getLocalFilePath(const QString& msgID, LocalFileKind kind) const;
    QCoro::Task<std::optional<ChatMessage>> retryTempNativeMessage(QString tempID);
    // A page of the local store after a locate: 20 older than the oldest
    // loaded message, or 100 newer than the newest.
    QCoro::Task<> loadSearchPage(bool newer);
    // A failed video or file: resent in place when the service never took
    // it, else sent anew from its file here.
    QCoro::Task<std::optional<ChatMessage>> retryUploadMessage(QString msgID, LocalFileKind kind);
    // Whether the SDK keeps the message as one the service never took.
    static QCoro::Task<bool> isKeptUnsent(QString msgID);
    // Removes an earlier attempt of a message sent anew, here and from the
    // history this device gets back.
    QCoro::Task<> dropReplacedAttempt(QString msgID);
    QCoro::Task<std::optional<ChatMessage>> retryTempVideoMessage(QString tempID);
    QCoro::Task<std::optional<ChatMessage>> retryTempFileMessage(QString tempID);
    // Sends a failed video (no file name) or file anew from `path`, dropping
    // the old bubble once sent; marks it failed again when the file is gone.
    QCoro::Task<std::optional<ChatMessage>> resendFromFile(QString oldID, std::optional<QString> fileName, QString path,
                                                           std::optional<qint64> fileSize);
    struct SendTarget {
        QString receiver;  // one-to-one, else empty
        QString groupID;   // group, else empty
    };
    // "c2c_…" or "group_…"; nothing for another form.
    static std::optional<SendTarget> parseSendTarget(const QString& conversationID);
    // Sends a created message to a conversation with an offline push of
    // `pushText` and shows it there (showSentMessage).
    QCoro::Task<bool> deliverToConversation(QString targetConversationID, SdkMessage message, QString pushText);
    // A message sent (or refused) from here to a conversation: appended once
    // when it is this chat, else given to that chat when it is held.
    void showSentMessage(const QString& targetConversationID, const SdkMessage& sent);
    // Sets a message's upload progress where it is watched.
    void setUploadProgress(const QString& msgID, int percent);
    // An upload's reports as the message's progress: base + report × share, rounded.
    FileUploadUtil::ProgressCallback uploadProgressTo(const QString& msgID, int base, double share);
    // Appends an own optimistic custom message holding `payload`.
    void appendOptimisticCustom(const OwnProfile& me, const QString& tempID, const QJsonObject& payload);
    bool takeMessage(ChatMessage message, bool isMarkAsRead);
    QCoro::Task<> loadMessagesForJump(QString targetMsgID);
    // Jump loading reached the end without the target.
    void endJumpUnfound(const QString& targetMsgID);
    void notifyQuoteTargetUnavailable(const QString& msgID);
    void markQuoteTargetRevoked(const QString& msgID);
    // Targets and highlights the message, and clears the highlight after
    // `delay` unless a newer highlight came meanwhile.
    ChatState withHighlight(const ChatState& from, const QString& msgID, std::chrono::milliseconds delay);
    bool isLoaded(const QString& msgID) const;

    ProviderContainer& container_;
    const QString conversationID_;
    std::optional<ClockTimer> heartbeatTimer_;
    std::optional<qint64> readTimestamp_;  // one-to-one read position, seconds
    std::optional<qint64> readSequence_;   // group read position, message sequence
    QSet<QString> revokedPinRemovals_;     // group id + ":" + message id
    bool syncing_ = false;                 // a refresh is running
    struct QueuedSync {
        std::optional<QString> from;  // the newest service message listed when it was asked
    };
    std::optional<QueuedSync> queuedSync_;  // a refresh asked for while one ran
    // Set by linkLost until a refresh reaches the newest message: the newest
    // service message listed when the link was lost (none: none was listed).
    std::optional<std::optional<QString>> catchUpFrom_;
    quint64 linkLosses_ = 0;
    quint64 highlightGeneration_ = 0;
    // The ids of the listed messages, and of the revoked ones among them, so
    // that an arrival is taken in without a pass over the list: worked out
    // when first needed, kept up by takeMessage, dropped by any other change.
    struct ListedIds {
        QSet<QString> all;
        QSet<QString> revoked;
    };
    const ListedIds& listedIds() const;
    mutable std::optional<ListedIds> listedIds_;
    bool ownChangeExpected_ = false;  // the next changed() is takeMessage's own
    int appendedAtNewest_ = 0;
    // Read reports of arrivals waiting to go out (reportReadLater).
    QStringList unreportedReceiptIds_;
    // The newest message of the other side reported read (its receipt sent
    // or queued, or none asked for) since the list was last replaced: the
    // read mark goes up to it, never past, once nothing waits before it.
    std::optional<ReadPosition> readUpTo_;
    // The list reaches back to the oldest unread message (listReachesUnread),
    // as a first load that reached it or a page since found: until then no
    // read mark goes out.
    bool unreadReached_ = false;
    // A read mark failed: the next refresh sends it again.
    bool markOwed_ = false;
    // The last first load failed before it reached the oldest unread
    // message: the next refresh (the link back, a tick) loads it again.
    bool loadFailed_ = false;
    // Counts first loads, locates and leavings: a load goes on only while
    // none came after it began.
    quint64 listGeneration_ = 0;
    bool readMarkWanted_ = false;
    bool readReportsQueued_ = false;   // a send is queued for the end of the current slice or running

    bool released_ = false;  // left since the last first load or locate began
    // A message came after the chat was left: the conversation is marked read
    // no more until it is opened again, as that would take this one in too.
    bool arrivedSinceLeft_ = false;

    // Messages pushed while a first load runs, before it lists: they may
    // have reached the service after its page was read, and that load marks
    // the conversation read. Engaged while a first load runs.
    std::optional<QList<ChatMessage>> arrivedDuringLoad_;
    int firstLoadsRunning_ = 0;
    bool arrivalMissedDuringLoad_ = false;  // one more came than are kept
    // An arrival's receipts went out while a first load ran: its mark
    // follows the load's, and is dropped when the load does not mark.
    bool markHeldForLoad_ = false;
    static constexpr qsizetype arrivedDuringLoadLimit = 1000;
    // Keeps a pushed message for the first load that runs; false when none runs.
    bool keepForLoad(const ChatMessage& message);

    // ---- changes heard while pages are on their way ----
    // A page of history is fetched, then often waits (receipts, quoted
    // messages) before it is listed; a change heard meanwhile for a message
    // it holds (modified, revoked, a new status or receipt) finds nothing
    // listed to change, and the page would list the copy it was fetched with.
    // So changes are kept while any page is on its way, and each page takes
    // those heard since it was asked for when it is listed.
    struct HeardChange {
        quint64 heard = 0;  // changesHeard_ when it was heard
        QString msgID{};
        std::optional<ImMessageStatusUpdate> update{};  // else a receipt:
        std::optional<bool> isPeerRead{};
        std::optional<int> readCount{};
        std::optional<int> unreadCount{};
    };
    // Held by the path that fetches a page, from before its first request
    // until the page is listed or dropped.
    class PageOnItsWay {
    public:
        explicit PageOnItsWay(ChatNotifier* chat);
        ~PageOnItsWay();
        PageOnItsWay(const PageOnItsWay&) = delete;
        PageOnItsWay& operator=(const PageOnItsWay&) = delete;
        // The page's messages with every change heard since it was asked for,
        // the quotes of messages revoked meanwhile marked. The cached files of
        // addresses these messages name no more are let go (a sender may have
        // changed a message while the client was closed).
        QList<ChatMessage> withChangesHeard(QList<ChatMessage> page) const;

    private:
        QPointer<ChatNotifier> chat_;
        quint64 since_ = 0;
    };
    // Kept changes: a peer may send many, so only the newest this many.
    static constexpr qsizetype heardChangesLimit = 2000;
    QList<HeardChange> heardChanges_;
    quint64 changesHeard_ = 0;
    QList<quint64> pagesOnTheirWay_;  // when each was asked for
    // Keeps a change while a page is on its way.
    void hear(HeardChange change);

    // Lets go of the list as releaseMessages says; nothing while the chat
    // holds no more than that.
    void letGoOfHistory();
};

// One holder per conversation id; sign-out discards the whole family.
inline const ProviderFamily<ChatNotifier> chatProvider{
    QStringLiteral("chatProvider"),
    [](ProviderContainer& container, const QString& key) { return new ChatNotifier(container, key); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
