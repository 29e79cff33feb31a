// Incoming updates of a chat: pushed messages, status changes, device-local
// values, and the repair of upload placeholders.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/pending_file_upload.h"
#include "domain/chat/temp_message_id.h"
#include "domain/chat/upload_payload_keys.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"
#include "shared/media/media_storage_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QStringView>

#include <algorithm>

namespace velora {

namespace {

const QString kLog = QStringLiteral("[Chat] ");

// The page's messages as they stand now, perhaps changed by their senders
// while the client was closed: the cached files of addresses they name no
// more go (not waited for).
void dropStaleMediaOf(const QList<ChatMessage>& page) {
    QList<MediaStorageService::MessageMedia> named;
    for (const ChatMessage& m : page) {
        if (isTempMessageId(m.msgId())) continue;
        QList<MediaKey> keys = mediaKeysOf(m);
        if (!keys.isEmpty()) named.append({m.msgId(), m.timestamp(), std::move(keys)});
    }
    if (named.isEmpty()) return;
    auto dropping = MediaStorageService::dropStaleMedia(std::move(named));
    Q_UNUSED(dropping);  // runs on by itself
}

// Upload placeholders of other users count as failed after these.
constexpr qint64 kRichTextLimitSecs = 120;
constexpr qint64 kMediaLimitSecs = 600;

const QString kRichText = QStringLiteral("richText");
const QString kFile = QStringLiteral("file");
const QString kVideo = QStringLiteral("video");

bool isTrue(const std::optional<QJsonObject>& payload, QStringView key) {
    return payload && payload->value(key).toBool(false);
}

bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }

bool isStoredPendingUpload(const QString& msgID) {
    const QList<QJsonObject> stored = UserStorage::instance().getPendingFileUploads();
    return std::any_of(stored.cbegin(), stored.cend(), [&msgID](const QJsonObject& json) {
        const std::optional<PendingFileUpload> upload = PendingFileUpload::fromJson(json);
        return upload && upload->id == msgID;
    });
}

// Returns the same message if the status is right already. Messages compare by identity, so a
// needless copy would count as a change of the list.
ChatMessage withStatus(const ChatMessage& message, int status) {
    return message.status() == status ? message : message.copyWith({.status = status});
}

qsizetype indexOfId(const QList<ChatMessage>& messages, const QString& msgID) {
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].msgId() == msgID) return i;
    return -1;
}

// `old` as the update leaves it: replaced by the update's message (keeping
// what only this device knows of it), or with its status, local integer and
// revoker changed.
ChatMessage withUpdate(const ChatMessage& old, const ImMessageStatusUpdate& update) {
    if (!update.newMsg)
        return old.copyWith({.localCustomInt = update.localCustomInt,
                             .revokerID = update.revokerID,
                             .revokerNickname = update.revokerNickname,
                             .status = update.status});
    const ChatMessage& sent = *update.newMsg;
    ChatMessage::Changes keep;
    // A local integer of 0 in the new message counts as not set: 0 over an old 5 keeps 5, while 3
    // over 5 gives 3.
    if (sent.localCustomInt() == 0) keep.localCustomInt = old.localCustomInt();
    keep.localCustomData = old.localCustomData();
    if (old.isFromThisDevice()) keep.isFromThisDevice = true;
    return sent.copyWith(keep);
}

bool revokesHere(const ImMessageStatusUpdate& update) { return update.status == MessageStatus::revokedByApp; }

}  // namespace

// ---------------------------------------------------------------- placeholder repair

ChatMessage ChatNotifier::fixPlaceholderMessageStatus(const ChatMessage& message) {
    // Works out the status a rich text, file or video placeholder should show. First it is settled
    // whether media is still missing (pending). With all media there, sending becomes sent. With
    // media missing, an own message is judged by this device's upload records, another user's by
    // its failure flag and its age. Other messages come back unchanged.
    if (message.type() != MessageType::custom || !message.customData()) return message;
    const std::optional<QString> kind = parseCustomSubType(message.customData());
    if (!kind || (*kind != kRichText && *kind != kFile && *kind != kVideo)) return message;

    const std::optional<QJsonObject> payload = customPayload(*message.customData());
    const bool failed = isTrue(payload, uploadFailedKey);
    bool pending = false;
    if (*kind == kRichText) {
        const auto& pieces = message.richTextPieces();
        pending = isTrue(payload, pendingKey) ||
                  (pieces && std::any_of(pieces->cbegin(), pieces->cend(), [](const RichTextPiece& p) {
                       return p.type == QLatin1String("image") && isBlank(p.imageUrl);
                   }));
    } else {
        pending = isTrue(payload, uploadingKey) || isBlank(*kind == kFile ? message.fileUrl() : message.videoUrl());
    }

    if (!pending) {
        if (failed && !message.isSelf()) return withStatus(message, MessageStatus::failed);
        const int status = message.status();
        // An own message with all its media that failed was refused by the
        // service (a forwarded copy, a send the peer blocks): it stays failed.
        if (status == MessageStatus::failed && message.isSelf()) return message;
        // The media has arrived, so a stored sending, or a failed set earlier by the age limit on
        // another user's message, is corrected to sent.
        if (status == MessageStatus::sending || status == MessageStatus::failed)
            return withStatus(message, MessageStatus::sent);
        return message;
    }
    const QString& id = message.msgId();
    if (message.isSelf()) {
        if (message.status() == MessageStatus::failed) return message;
        if (message.localCustomInt() == localUploadFailedMark || failed)
            return withStatus(message, MessageStatus::failed);
        // An upload counts as alive if it is among the active ones or in the pending store. The
        // failure marks are tested before this, so a marked failure wins over a stored entry.
        if (activeCosUploads().contains(id) || isStoredPendingUpload(id))
            return withStatus(message, MessageStatus::sending);
        if (locallyInitiatedMsgIds().contains(id)) {
            // Sent from this process, yet its upload is gone: it died with an
            // earlier failure. Reported once, after the current operation.
            if (!interruptedHandled().contains(id)) {
                // The id is noted before the call is queued, because this repair may run again for
                // the same message and would otherwise queue the marking twice.
                interruptedHandled().insert(id);
                Log::w(kLog + QStringLiteral("upload of ") + id + QStringLiteral(" was interrupted"));
                // With this as the context object, Qt drops the queued call if the notifier is
                // destroyed first.
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        auto marking = markMessageCosUploadFailed(id);  // runs on by itself
                        Q_UNUSED(marking);
                    },
                    Qt::QueuedConnection);
            }
            return withStatus(message, MessageStatus::failed);
        }
        // Sent from another device or an earlier run: its sender decides.
        return withStatus(message, MessageStatus::sending);
    }
    if (failed) return withStatus(message, MessageStatus::failed);
    const qint64 limit = *kind == kRichText ? kRichTextLimitSecs : kMediaLimitSecs;
    // A file stamped 1000 is still sending at 1600 and failed at 1601; a rich text turns at 1121.
    // A timestamp of 0 or less has no age to judge and stays sending.
    const qint64 age = Clock::instance().nowSecs() - message.timestamp();
    if (message.timestamp() > 0 && age > limit) return withStatus(message, MessageStatus::failed);
    return withStatus(message, MessageStatus::sending);
}

QCoro::Task<> ChatNotifier::writeLocalCustomInt(QString msgID, int value) {
    // The arguments are copies because callers let this run on after they return. Nothing of the
    // notifier is used after the await, and a failed write is logged but not tried again.
    const SdkCode written = co_await imSdk().messages().setLocalCustomInt(msgID, value);
    if (!written.ok())
        Log::w(kLog + QStringLiteral("local integer of ") + msgID + QStringLiteral(" not kept: ") + written.desc);
}

// ---------------------------------------------------------------- taking messages in

bool ChatNotifier::addMessage(const SdkMessage& message, bool isMarkAsRead) {
    // Noted before the filters, so a message arriving while released_ is set leaves its mark even
    // if it is not taken in.
    if (released_) arrivedSinceLeft_ = true;
    if (!state().hasLoaded && !arrivedDuringLoad_) return false;
    // Heartbeats are told from the raw SDK message, before it is converted; the overload for
    // parsed messages has no such test.
    if (CallHeartbeatData::isHeartbeatMessage(message)) return false;
    return takeMessage(ChatMessage::fromSdkMessage(message), isMarkAsRead);
}

bool ChatNotifier::addMessage(const ChatMessage& message, bool isMarkAsRead) {
    return takeMessage(message, isMarkAsRead);
}

const ChatNotifier::ListedIds& ChatNotifier::listedIds() const {
    // Built from the list at first need and then kept, so that checking an arrival for a duplicate
    // does not walk the whole list. takeMessage adds to it by hand when it inserts a message.
    if (!listedIds_) {
        ListedIds ids;
        for (const ChatMessage& m : state().messages) {
            ids.all.insert(m.msgId());
            if (m.isRevoked()) ids.revoked.insert(m.msgId());
        }
        listedIds_ = std::move(ids);
    }
    return *listedIds_;
}

bool ChatNotifier::keepForLoad(const ChatMessage& message) {
    if (!arrivedDuringLoad_ || released_) return false;
    // Once the limit is reached later arrivals are refused, and arrivalMissedDuringLoad_ records
    // that the kept ones are incomplete.
    if (arrivedDuringLoad_->size() >= arrivedDuringLoadLimit) {
        arrivalMissedDuringLoad_ = true;
        return false;
    }
    arrivedDuringLoad_->append(message);
    return true;
}

bool ChatNotifier::takeMessage(ChatMessage message, bool isMarkAsRead) {
    if (released_) arrivedSinceLeft_ = true;
    if (!state().hasLoaded && !arrivedDuringLoad_) return false;
    message = fixPlaceholderMessageStatus(message);
    // The filter works on lists, so the message is passed as a list of one; an empty answer means
    // this chat does not show it.
    if (filterSelfConversationCallMessages({message}).isEmpty()) return false;
    if (!state().hasLoaded) return keepForLoad(message);
    const ChatState& now = state();
    if (listedIds().all.contains(message.msgId())) return false;
    if (now.locallyDeletedMessageIds.contains(message.msgId())) {
        Log::d(kLog + QStringLiteral("not showing a message deleted here: ") + message.msgId());
        return false;
    }
    // A located window that ends before the newest message has no place for
    // it: the newer pages bring it when the person gets there.
    if (now.hasNewer) return false;
    // The listed messages' quotes are marked already; only this one's may need it.
    message = withRevokedQuoteMarked(message, listedIds_->revoked);
    // The id sets change together with the list; without this a second delivery of the message
    // could be listed twice.
    listedIds_->all.insert(message.msgId());
    if (message.isRevoked()) listedIds_->revoked.insert(message.msgId());
    // In place: a copy of a long list for every arrival would make each one
    // cost more as the chat grows.
    const bool atNewest = now.messages.isEmpty() || !compareMessages(message, now.messages.constLast());
    // These two are set just for the length of updateState, so that what runs inside it can tell
    // this insertion from other changes. A message for an empty list, or one that does not sort
    // before the last, gives 1; an older one gives 0.
    ownChangeExpected_ = true;
    appendedAtNewest_ = atNewest ? 1 : 0;
    updateState([&message](ChatState& s) { insertSorted(s.messages, message); });
    ownChangeExpected_ = false;
    appendedAtNewest_ = 0;
    if (isMarkAsRead) reportReadLater(message);
    return true;
}

// ---------------------------------------------------------------- changing messages

void ChatNotifier::updateMessageStatus(const QString& msgID, const ImMessageStatusUpdate& update) {
    // Recorded before the lookup, because the message may not be listed yet but be on a page still
    // being loaded; withChangesHeard then applies the change to it.
    hear({.msgID = msgID, .update = update});
    QList<ChatMessage> messages = state().messages;
    const qsizetype at = indexOfId(messages, msgID);
    if (update.newMsg) {
        // Without the message itself nothing is replaced, and a sent copy
        // that came in by push or refresh stays.
        if (at >= 0) {
            // Built before the removal, which takes messages[at] away. A placeholder and a pushed
            // copy under the real id both go, and one message is inserted in their stead.
            const ChatMessage replaced = withUpdate(messages[at], update);
            messages.removeIf([&](const ChatMessage& m) { return m.msgId() == msgID || m.msgId() == replaced.msgId(); });
            insertSorted(messages, replaced);
        }
    } else {
        if (at >= 0) messages[at] = withUpdate(messages[at], update);
        if (update.localCustomInt && update.trueId && !update.trueId->isEmpty() && !isTempMessageId(*update.trueId)) {
            auto writing = writeLocalCustomInt(*update.trueId, *update.localCustomInt);  // runs on by itself
            Q_UNUSED(writing);
        }
    }
    // The revoked id is handed over separately, as quotes of the message may be listed when the
    // message itself is not.
    QSet<QString> revoked;
    if (revokesHere(update)) revoked.insert(msgID);
    setState(state().copyWith({.messages = syncRevokedQuoteMessages(messages, revoked)}));
    if (update.status && MessageStatus::isRevoked(*update.status)) {
        auto unpinning = removePinnedMessageIfRevoked(msgID);  // runs on by itself
        Q_UNUSED(unpinning);
    }
}

void ChatNotifier::updateMessageStatusAndProgress(const QString& msgID, int status) {
    clearUploadProgress(msgID);
    hear({.msgID = msgID, .update = ImMessageStatusUpdate{.status = status}});
    QList<ChatMessage> messages = state().messages;
    const qsizetype at = indexOfId(messages, msgID);
    if (at < 0) return;
    messages[at] = messages[at].copyWith({.status = status});
    setState(state().copyWith({.messages = messages}));
}

QCoro::Task<> ChatNotifier::updateLocalCustomData(QString msgID, QString data) {
    QList<ChatMessage> messages = state().messages;
    const qsizetype at = indexOfId(messages, msgID);
    if (at >= 0) {
        messages[at] = messages[at].copyWith({.localCustomData = data});
        setState(state().copyWith({.messages = messages}));
    }
    if (isTempMessageId(msgID)) co_return;  // the SDK has no message under a temporary id
    const SdkCode written = co_await imSdk().messages().setLocalCustomData(msgID, data);
    if (!written.ok()) Log::w(kLog + QStringLiteral("local data of ") + msgID + QStringLiteral(" not kept: ") + written.desc);
}

void ChatNotifier::markVideoDownloaded(const QString& msgID, const QString& filePath) {
    QMap<QString, QString> paths = state().downloadedVideoPaths;
    paths.insert(msgID, filePath);
    setState(state().copyWith({.downloadedVideoPaths = paths}));
}

// ---------------------------------------------------------------- pages on their way

ChatNotifier::PageOnItsWay::PageOnItsWay(ChatNotifier* chat) : chat_(chat), since_(chat->changesHeard_) {
    // since_ is the number of the last change heard when the page was asked for. With 7 here,
    // changes 8 and later are laid over the page, while the service's answer is taken to hold
    // those up to 7.
    chat->pagesOnTheirWay_.append(since_);
}

ChatNotifier::PageOnItsWay::~PageOnItsWay() {
    if (!chat_) return;
    QList<quint64>& open = chat_->pagesOnTheirWay_;
    // Two pages asked for with no change between them share one number, so one entry is removed,
    // not every equal one.
    open.removeOne(since_);
    // What no page still on its way was asked for before is of no more use.
    if (open.isEmpty()) {
        chat_->heardChanges_.clear();
        return;
    }
    // With pages from 7 and 9 open, changes up to 7 go and 8 stays, since the older page still
    // needs it.
    const quint64 oldest = *std::min_element(open.cbegin(), open.cend());
    chat_->heardChanges_.removeIf([oldest](const HeardChange& c) { return c.heard <= oldest; });
}

void ChatNotifier::hear(HeardChange change) {
    if (pagesOnTheirWay_.isEmpty()) return;
    // Numbered one above the last, so it exceeds since_ of each page now open. With no page open
    // nothing is counted.
    change.heard = ++changesHeard_;
    heardChanges_.append(std::move(change));
    // The oldest changes go first when the limit is passed; a page from before them then lacks
    // them.
    if (heardChanges_.size() > heardChangesLimit) heardChanges_.remove(0, heardChanges_.size() - heardChangesLimit);
}

QList<ChatMessage> ChatNotifier::PageOnItsWay::withChangesHeard(QList<ChatMessage> page) const {
    const auto heard = [this](QList<ChatMessage> page) {
        if (!chat_ || chat_->heardChanges_.isEmpty() || page.isEmpty()) return page;
        QHash<QString, QList<const HeardChange*>> byId;
        QSet<QString> revoked;
        for (const HeardChange& c : std::as_const(chat_->heardChanges_)) {
            if (c.heard <= since_) continue;
            // The pointers refer into heardChanges_, which is not changed while they are in use.
            // Changes to one message keep their order, so the last one wins.
            byId[c.msgID].append(&c);
            if (c.update && revokesHere(*c.update)) revoked.insert(c.msgID);
        }
        if (byId.isEmpty()) return page;
        bool changed = false;
        for (ChatMessage& m : page) {
            const auto found = byId.constFind(m.msgId());
            if (found == byId.constEnd()) continue;
            for (const HeardChange* c : *found) {
                // An update that would swap in a message with another id is passed over, so the
                // page's entry keeps its id.
                if (c->update && c->update->newMsg && c->update->newMsg->msgId() != m.msgId()) continue;
                m = c->update ? withUpdate(m, *c->update)
                              : m.copyWith({.isPeerRead = c->isPeerRead, .readCount = c->readCount, .unreadCount = c->unreadCount});
            }
            changed = true;
        }
        // A replacing message may carry another timestamp, so the page is sorted again.
        if (changed) sortMessages(page);
        // Quotes are marked even if no entry changed, since a revoked message may be quoted on
        // this page without being on it.
        return revoked.isEmpty() ? page : syncRevokedQuoteMessages(page, revoked);
    };
    QList<ChatMessage> now = heard(std::move(page));
    // Comes after the changes are applied, so that an address a change brought in counts as named.
    dropStaleMediaOf(now);
    return now;
}

QCoro::Task<std::optional<QList<ChatMessage>>> ChatNotifier::downloadMergerMessage(QString msgID) {
    // The messages inside go to the caller alone; this chat's list is not touched.
    std::optional<QList<ChatMessage>> inside = co_await MessageManager::downloadMergerMessage(msgID);
    co_return inside;
}

}  // namespace velora
