// The row menu of the desktop chat page and the actions behind its entries.

#include "features/chat/presentation/pages/desktop/chat_message_menu.h"

#include "domain/chat/media_item.h"
#include "features/chat/presentation/pages/desktop/chat_selection.h"

#include "im/im_managers/group_manager.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/local_message_data.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/file_preview_data.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/widgets/complaint/desktop_complaint_dialog.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/widgets/shared_widgets/message_menu_handler.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/upload_limit_config.h"
#include "shared/utils/temp_dir.h"
#include "shared/utils/text_cut.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/shell_assets.h"
#include "shared/utils/file_picker.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace velora {

namespace {

// An absent text and an empty one count alike, so a caller may dereference the optional once this
// has returned true.
bool nonEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Builds an entry the page adds itself, beside those of MessageMenuHandler. A picture that can't
// be loaded gives a null pixmap, and the entry then keeps an empty icon but still has its label
// and its action.
MessageActionMenuItem pageItem(const QString& label, const QString& asset, std::function<void()> onTap) {
    QIcon icon;
    const QPixmap pixmap = assetPixmap(asset, QSize(16, 16), 2.0, QColor(Qt::white));
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
    return MessageActionMenuItem{label, std::nullopt, icon, std::move(onTap)};
}

}  // namespace

// Works on UTF-16 units, not on visible characters. A text of 25 units keeps units 0 to 9 and 15
// to 24 around the dots, while one of exactly 20 comes back unchanged. The two cut helpers may
// move a cut so that it doesn't fall inside a surrogate pair.
QString pinnedPreviewText(const QString& text) {
    if (text.size() <= kPinnedTextMaxUnits) return text;
    const qsizetype head = cutBefore(text, kPinnedTextEndUnits);
    const qsizetype tail = cutAfter(text, text.size() - kPinnedTextEndUnits);
    return text.left(head) + QStringLiteral("...") + text.mid(tail);
}

// Two requests with the edit between them: read the list, change it, write it back. The arguments
// are taken by value because the coroutine still needs them after its caller has returned. In the
// answer `json` is set only when the write succeeded, so callers test it to know whether the list
// really changed.
QCoro::Task<PinnedWrite> rewritePinnedMessages(QString groupID,
                                               std::function<PinnedEdit(QList<PinnedMessage>)> edit) {
    auto fetching = GroupManager::fetchPinnedMessages(groupID);
    const std::pair<std::optional<QString>, QString> fresh = co_await std::move(fetching);
    // A failed read ends here. Going on with an empty list instead would overwrite the pins the
    // group already has.
    if (!fresh.first) co_return PinnedWrite{.error = fresh.second};
    // The edit sees the list just fetched, not the one the page has loaded, so limits and
    // duplicates have to be checked inside it.
    const PinnedEdit change = edit(PinnedMessage::listFromJsonString(*fresh.first));
    if (change.refusal) co_return PinnedWrite{.refusal = change.refusal};
    const QString json = PinnedMessage::listToJsonString(change.list);
    auto writing = GroupManager::setPinnedMessages(groupID, json);
    const GroupActionResult written = co_await std::move(writing);
    // The error may be empty when the service gave no reason; `json` and `refusal` both stay
    // unset, which is how the caller recognises a failure.
    if (!written.first) co_return PinnedWrite{.error = written.second.value_or(QString())};
    co_return PinnedWrite{.json = json};
}

// Changes only the loaded state and sends nothing to the service, so it belongs after a rewrite
// that succeeded.
void storePinnedJson(ProviderContainer& container, const QString& groupID, const QString& json) {
    GroupDetailNotifier* detail = container.read(groupDetailProvider, groupID);
    const std::optional<Group>& group = detail->state().group;
    // With no group loaded there is nothing to update.
    if (!group) return;
    // The info is copied and one key replaced, so the group's other custom entries survive the
    // update.
    Group::CustomInfo info = group->customInfo;
    info.insert(GroupManager::kPinnedMessageKey, json);
    detail->updateGroup(group->copyWith({.customInfo = info}));
}

// ---- the menu ----

GroupRoleType DesktopChatPage::myGroupRole() const {
    // Any doubt gives `unknown`: no container, a chat that is no group, or a group not loaded yet.
    // The menu then offers neither pinning nor the revoking of other people's messages.
    if (!container_ || !isGroupChat()) return GroupRoleType::unknown;
    const std::optional<Group>& group = container_->read(groupDetailProvider, groupID())->state().group;
    return group ? group->role : GroupRoleType::unknown;
}

// Answers with a path only when the one recorded for this message id is also the one the media
// storage gives for the message as it stands. The menu uses it to tell whether the video is
// downloaded, and handleCopy to pick its video branch.
std::optional<QString> DesktopChatPage::downloadedVideoPath(const ChatMessage& message) const {
    if (!container_ || !isVideoMessage(message)) return std::nullopt;
    const QMap<QString, QString>& paths = container_->read(chatProvider, conversationID_)->state().downloadedVideoPaths;
    const auto it = paths.constFind(message.msgId());
    if (it == paths.constEnd() || it->isEmpty()) return std::nullopt;
    // Only the copy of the video the message names now: one recorded before
    // its sender changed it holds another video.
    const std::optional<QString> current = MediaStorageService::getVideoPath(mediaKeyOf(message), message.timestamp());
    if (!current || *current != *it) return std::nullopt;
    return current;
}

// Collects the inputs for the shared menu builder, then adds the entries that depend on the page:
// multi-select, revoke, pin and the voice transcript. The age and the role are taken when the menu
// is built, not when an entry is clicked.
QList<MessageActionMenuItem> DesktopChatPage::getMessageMenuItems(const ChatMessage& original) {
    // Group notices get no menu at all.
    if (original.groupTipsData()) return {};
    const ChatMessage message = original.parseCustomData(original.customData());
    const qint64 age = Clock::instance().nowSecs() - message.timestamp();
    QPointer<DesktopChatPage> self(this);
    // The entries run later, when the page may be gone and the row's message replaced. Each
    // therefore holds a guarded pointer and its own copy of the message.
    const auto bind = [self, message](void (DesktopChatPage::*action)(const ChatMessage&)) {
        return [self, message, action]() {
            if (self) (self.data()->*action)(message);
        };
    };
    // The same for actions that are coroutines. The returned task is dropped: a QCoro task starts
    // at once and runs on without its handle, so each action must look after its own page checks
    // and errors.
    const auto bindTask = [self, message](QCoro::Task<> (DesktopChatPage::*action)(ChatMessage)) {
        return [self, message, action]() {
            if (self) (self.data()->*action)(message);
        };
    };

    MessageMenuHandler::Inputs in;
    in.message = message;
    in.canForward = !chat_forward::isUnforwardable(message);
    in.isVideoDownloaded = downloadedVideoPath(message).has_value();
    // Re-editing is offered for the user's own revoked message, and only while the message is no
    // older than the revoke window, counted from its sending time.
    in.canReEdit = message.isSelf() && MessageStatus::isRevoked(message.status()) && age <= kRevokeWindowSecs;
    in.onForward = bindTask(&DesktopChatPage::handleForward);
    in.onQuote = bind(&DesktopChatPage::handleQuote);
    in.onCopy = bindTask(&DesktopChatPage::handleCopy);
    // Without a file address the callback stays unset.
    if (nonEmpty(message.fileUrl())) in.onSaveAs = bindTask(&DesktopChatPage::handleSaveAs);
    in.onReEdit = bind(&DesktopChatPage::handleReedit);
    in.onComplaint = bind(&DesktopChatPage::handleComplaint);
    in.onDelete = [self, message]() {
        if (self) self->handleDelete(message, true);
    };
    QList<MessageActionMenuItem> items = MessageMenuHandler::buildMessageMenuItems(in);

    items.append(pageItem(QStringLiteral("多选"), QStringLiteral("assets/icons/message/checks.svg"),
                          bind(&DesktopChatPage::handleMultiSelect)));

    const bool sent = message.status() == MessageStatus::sent;
    const GroupRoleType role = myGroupRole();
    const bool manager = role == GroupRoleType::owner || role == GroupRoleType::admin;
    // One's own message can be revoked within the time window, by a manager too. For somebody
    // else's message the window doesn't count, but it takes a group chat and the role of owner or
    // admin. Both cases need a message that has been sent.
    const bool mayRevoke = sent && (message.isSelf() ? age <= kRevokeWindowSecs : isGroupChat() && manager);
    // Revoke goes in second place. The multi-select entry is already in the list, so there is at
    // least one item and the index comes out as 1.
    if (mayRevoke)
        items.insert(std::min<qsizetype>(1, items.size()),
                     pageItem(QStringLiteral("撤回"), QStringLiteral("assets/icons/message/cancel.svg"),
                              bindTask(&DesktopChatPage::handleRevoke)));
    // Only text can be pinned, since a pinned entry keeps nothing but the message id and a
    // shortened text.
    if (isGroupChat() && message.type() == MessageType::text && manager)
        items.append(pageItem(QStringLiteral("置顶"), QStringLiteral("assets/icons/ui/pin.svg"),
                              bindTask(&DesktopChatPage::handlePinMessage)));
    if (message.type() == MessageType::sound) {
        // The loading marker that handleVoiceToText stores counts as a transcript too, so the hide
        // entry already stands here while a conversion runs, and a second conversion can't be
        // started from the menu.
        if (message.localMessageData().voiceText)
            items.append(pageItem(QStringLiteral("隐藏"), QStringLiteral("assets/icons/msg-audio.svg"),
                                  bind(&DesktopChatPage::handleClearVoiceText)));
        else
            items.append(pageItem(QStringLiteral("转文字"), QStringLiteral("assets/icons/msg-audio.svg"),
                                  bindTask(&DesktopChatPage::handleVoiceToText)));
    }
    return items;
}

// ---- copy, quote, re-edit, delete, report ----

QCoro::Task<MediaDownload> DesktopChatPage::localFileCopy(ChatMessage message) {
    // The media cache's copy, the one the file card receives: named by the
    // address the message names now, let go when its sender changes it, and
    // cleared with the cache.
    const QString name = message.fileName().value_or(QStringLiteral("未知文件"));
    auto downloading = MediaStorageService::downloadFile(name, fileKeyOf(message), {}, message.timestamp(),
                                                         message.fileUrl().value_or(QString()), message.fileSize());
    co_return co_await std::move(downloading);
}

// Tries three ways in order: a downloaded video, then a message with a file address, then the
// general handler for the rest. The first two put a marker on the clipboard that names a local
// file by path, name, size and type.
QCoro::Task<> DesktopChatPage::handleCopy(ChatMessage original) {
    const ChatMessage message = original.parseCustomData(original.customData());
    QPointer<DesktopChatPage> self(this);
    try {
        if (const std::optional<QString> video = downloadedVideoPath(message)) {
            ClipboardMarkers::FileMarker marker;
            marker.path = *video;
            // Splitting at both kinds of slash gives the file name whichever separator the stored
            // path uses.
            marker.name = video->split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
            marker.size = QFileInfo(*video).size();
            marker.type = QStringLiteral("video");
            marker.thumb = MediaStorageService::getThumbnailPath(coverKeyOf(message), message.timestamp());
            // The cover is fetched only when no cached one exists. Without one the marker is still
            // written, just with no thumbnail.
            if (!marker.thumb && nonEmpty(message.videoCoverUrl())) {
                auto fetching = MediaStorageService::downloadThumbnail(coverKeyOf(message), message.timestamp(),
                                                                       *message.videoCoverUrl());
                marker.thumb = co_await std::move(fetching);
            }
            // The marker needs nothing of the page, so the copy is completed even if the page was
            // closed while the cover was loading; only the toast depends on it.
            ClipboardMarkers::writeMarker(ClipboardMarkers::encodeFile(marker));
            if (self) ToastUtils::showCenterToast(self, QStringLiteral("已复制"));
            co_return;
        }
        if (nonEmpty(message.fileUrl())) {
            const QString name = message.fileName().value_or(QStringLiteral("未知文件"));
            auto fetching = localFileCopy(message);
            const MediaDownload fetched = co_await std::move(fetching);
            // Unlike the video case, the file case stops when the page is gone, since every later
            // step shows something on it.
            if (!self) co_return;
            const std::optional<QString>& path = fetched.path;
            if (!path) {
                ToastUtils::showCenterToast(self, fetched.failureText(QStringLiteral("文件下载失败")));
                co_return;
            }
            // A path in the answer doesn't prove that the file is on disk, so this is checked
            // before the clipboard is touched.
            if (!QFileInfo(*path).isFile()) {
                ToastUtils::showCenterToast(self, QStringLiteral("文件不存在"));
                co_return;
            }
            // The kind follows from the name in the message, not from the name of the cached copy.
            const QString kind = FilePreviewData::typeOfName(name);
            auto checking = UploadLimitConfig::validateFileSize(*path, kind, self);
            const bool fits = co_await std::move(checking);
            // The page is checked again because the size check was awaited as well. A file over
            // the limit leaves the clipboard as it was.
            if (!fits || !self) co_return;
            ClipboardMarkers::writeMarker(
                ClipboardMarkers::encodeFile({*path, name, QFileInfo(*path).size(), kind, std::nullopt}));
            ToastUtils::showCenterToast(self, QStringLiteral("已复制"));
            co_return;
        }
    } catch (const std::exception& e) {
        // An exception thrown inside an awaited task comes out at its co_await, so the failures of
        // both branches arrive here.
        Log::e(QStringLiteral("复制失败: ") + QString::fromUtf8(e.what()));
        if (self) ToastUtils::showCenterToast(self, QStringLiteral("复制失败"));
        co_return;
    }
    // Reached only when neither branch applied. Nothing has been awaited by then, so `this` is
    // still valid without a check.
    auto copying = ChatActionsHandler::handleCopy(message, QPointer<QWidget>(this));
    co_await std::move(copying);
}

void DesktopChatPage::handleQuote(const ChatMessage& message) {
    QPointer<DesktopChatPage> self(this);
    // The handler decides whether and when to call back; the quote is set only then, and only if
    // the page still exists.
    ChatActionsHandler::handleQuote(message, [self, message]() {
        if (self) self->setQuoteMessage(message);
    });
}

void DesktopChatPage::handleReedit(const ChatMessage& message) {
    // The text is taken out now, so the callback doesn't depend on the message any more.
    const QString text = message.text().value_or(QString());
    QPointer<DesktopChatPage> self(this);
    ChatActionsHandler::handleReedit(
        message,
        [self, text]() {
            if (self && self->inputBar_) self->inputBar_->setText(text);
        },
        this);
}

QCoro::Task<> DesktopChatPage::handleDelete(ChatMessage message, bool needConfirm) {
    if (!container_) co_return;
    // The chat state is handed over as a guarded pointer because the deletion may wait for the
    // user's confirmation, and the state can go away during that time.
    QPointer<ChatNotifier> chat = container_->read(chatProvider, conversationID_);
    auto deleting = ChatActionsHandler::handleDelete(message, chat, QPointer<QWidget>(this), needConfirm);
    co_await std::move(deleting);
}

void DesktopChatPage::handleComplaint(const ChatMessage& message) {
    Log::i(QStringLiteral("投诉消息: ") + message.msgId());
    DesktopComplaintDialog::show(this);
}

// ---- revoke and pin ----

QCoro::Task<> DesktopChatPage::handleRevoke(ChatMessage message) {
    if (!container_) co_return;
    Log::i(QStringLiteral("撤回消息: ") + message.msgId());
    // Taken before the wait and tested after it; `this` must not be used again until the guard has
    // agreed.
    const CallGuard guard(this);
    auto revoking = container_->read(chatProvider, conversationID_)->revokeMessage(message.msgId());
    const bool revoked = co_await std::move(revoking);
    if (!guard) co_return;
    ToastUtils::showCenterToast(this, revoked ? QStringLiteral("消息已撤回") : QStringLiteral("撤回失败"));
}

// Checks the page's state, lets rewritePinnedMessages do the read and the write, then updates the
// loaded group and reports the outcome.
QCoro::Task<> DesktopChatPage::handlePinMessage(ChatMessage message) {
    if (!container_ || !isGroupChat()) co_return;
    // Kept in a local because the result is stored after the wait, when the page may no longer be
    // there to ask.
    const QString group = groupID();
    // storePinnedJson can do nothing without a loaded group, so pinning waits for it.
    if (!container_->read(groupDetailProvider, group)->state().group) {
        ToastUtils::showCenterToast(this, QStringLiteral("群组信息加载中，请稍后"));
        co_return;
    }
    const CallGuard guard(this);
    QPointer<ProviderContainer> container = container_;
    // Id and preview are fixed before the request. The edit and the check for duplicates work with
    // this copy.
    const PinnedMessage entry{message.msgId(), pinnedPreviewText(message.text().value_or(QString()))};
    auto writing = rewritePinnedMessages(group, [entry](QList<PinnedMessage> pinned) {
        // The limit is tested before the duplicate. With four pins a new one becomes the fifth;
        // with five, even a message already among them is answered with the limit text.
        if (pinned.size() >= kMaxPinnedMessages) return PinnedEdit{.refusal = QStringLiteral("置顶消息最多5条")};
        for (const PinnedMessage& p : pinned)
            if (p.msgID == entry.msgID) return PinnedEdit{.refusal = QStringLiteral("该消息已置顶")};
        pinned.append(entry);
        return PinnedEdit{.list = pinned};
    });
    const PinnedWrite written = co_await std::move(writing);
    // Stored before the page is checked: the write has reached the service, so the loaded group
    // must follow it even if this page was closed. Only the toast below needs the page.
    if (written.json && container) storePinnedJson(*container, group, *written.json);
    if (!guard) co_return;
    // Exactly one outcome is reported: a refusal by the edit, the written list, or else an error
    // from the read or the write.
    if (written.refusal)
        ToastUtils::showCenterToast(this, *written.refusal);
    else if (written.json)
        ToastUtils::showCenterToast(this, QStringLiteral("置顶成功"));
    else
        ToastUtils::showCenterToast(this, QStringLiteral("置顶失败：") + written.error);
}

// ---- voice transcripts ----

QCoro::Task<> DesktopChatPage::handleVoiceToText(ChatMessage message) {
    if (!container_) co_return;
    const QString id = message.msgId();
    const CallGuard guard(this);
    QPointer<ChatNotifier> chat = container_->read(chatProvider, conversationID_);
    // The marker, the text and the clearing are all built from this one snapshot, so none of them
    // has to undo an earlier write.
    const LocalMessageData before = message.localMessageData();
    auto marking = chat->updateLocalCustomData(
        id, before.copyWith({.isAudioPlayed = true, .voiceText = QString::fromUtf16(voiceTextLoadingMarker)})
                .toJsonString());
    co_await std::move(marking);
    QString failure;
    // The try block covers the conversion and the storing of its text. Both ways of failing only
    // set `failure`, because C++ allows no co_await inside a catch handler and the clean-up has to
    // wait.
    try {
        auto converting = MessageManager::convertVoiceToText(id);
        const SdkResult<QString> result = co_await std::move(converting);
        const QString text = result.data.value_or(QString());
        // Code 0 alone is not enough: an empty text is treated as a failure, or the row would be
        // left with an empty transcript.
        if (result.code == 0 && !text.isEmpty()) {
            if (chat) {
                auto storing =
                    chat->updateLocalCustomData(id, before.copyWith({.isAudioPlayed = true, .voiceText = text}).toJsonString());
                co_await std::move(storing);
            }
            // Success leaves here without a toast, since the transcript itself is the visible
            // result.
            co_return;
        }
        failure = text.isEmpty() ? QStringLiteral("未识别到文字") : QStringLiteral("语音转文字失败");
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("语音转文字失败: ") + QString::fromUtf8(e.what()));
        failure = QStringLiteral("语音转文字失败");
    }
    // Takes the loading marker away. Without this the row would go on holding it and the menu
    // would offer hiding instead of a new conversion. It depends on the chat state and not on the
    // page, so it also happens after the page is closed.
    if (chat) {
        auto clearing = chat->updateLocalCustomData(
            id, before.copyWith({.isAudioPlayed = true, .clearVoiceText = true}).toJsonString());
        co_await std::move(clearing);
    }
    if (guard) ToastUtils::showCenterToast(this, failure);
}

void DesktopChatPage::handleClearVoiceText(const ChatMessage& message) {
    if (!container_) return;
    // Only the transcript is cleared; the rest of the local data, such as the played mark, is
    // carried over.
    const LocalMessageData data = message.localMessageData().copyWith({.clearVoiceText = true});
    auto storing = container_->read(chatProvider, conversationID_)->updateLocalCustomData(message.msgId(), data.toJsonString());
    Q_UNUSED(storing);  // runs on by itself
}

// ---- save as ----

QCoro::Task<> DesktopChatPage::handleSaveAs(ChatMessage message) {
    const QString name = message.fileName().value_or(QStringLiteral("未知文件"));
    if (!nonEmpty(message.fileUrl())) {
        ToastUtils::showCenterToast(this, QStringLiteral("文件URL为空"));
        co_return;
    }
    QPointer<DesktopChatPage> self(this);
    auto fetching = localFileCopy(message);
    const MediaDownload fetched = co_await std::move(fetching);
    if (!self) co_return;
    const std::optional<QString>& path = fetched.path;
    if (!path) {
        ToastUtils::showCenterToast(self, fetched.failureText(QStringLiteral("文件下载失败")));
        co_return;
    }
    // The message's name serves only as a suggestion, after passing through safeFileName. What
    // counts is the path the user picks.
    auto choosing = pickSaveFile(window(), QStringLiteral("保存文件"), safeFileName(name));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // A cancelled dialog gives no path and ends the action without a message.
    if (!self || !chosen) co_return;
    const QString target = *chosen;
    // QFile::copy refuses to overwrite, so an existing target has to be removed first. If that
    // removal fails, no copy is tried and the save counts as failed.
    Log::i(QStringLiteral("另存为: ") + target);
    // The dialog has asked before replacing an existing file.
    const bool saved = (!QFileInfo::exists(target) || QFile::remove(target)) && QFile::copy(*path, target);
    if (!saved) Log::e(QStringLiteral("保存失败: ") + target);
    if (self) ToastUtils::showCenterToast(self, saved ? QStringLiteral("文件已保存") : QStringLiteral("保存失败"));
}

}  // namespace velora
