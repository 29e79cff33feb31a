#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/pinned_message.h"
#include "domain/contacts/group_role_type.h"
#include "features/chat/presentation/pages/desktop/file_preview_data.h"
#include "features/chat/presentation/pages/desktop/chat_draft.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "platform/async/coalesced_call.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/router/route.h"
#include "shared/media/media_download.h"
#include "shared/widgets/elided_label.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace velora {

class ChatBackgroundView;
class ChatBannersRow;
class ChatSendTarget;
class DragOverlay;
class DropFilesPanel;
class DesktopChatInputBar;
class DesktopMessageList;
class ProviderContainer;
class SidebarNavigator;
class SqueezeSidebar;
enum class ForwardMode;

// The chat pane of one conversation: the header with the title and the more
// button, the banner place of a group, and beside the sidebar the message
// area over the chat background with the input area below it. The page runs
// the conversation's setup each time a conversation is shown, and the leave
// steps (unread state, open-conversation marker) when it leaves the router's
// stack or switches to another conversation.
class DesktopChatPage : public QWidget, public RoutedPage {
    Q_OBJECT
public:
    DesktopChatPage(ProviderContainer* container, QString conversationID,
                    std::optional<QString> locateMessageId = std::nullopt,
                    std::optional<QString> searchKeyword = std::nullopt, QWidget* parent = nullptr);
    ~DesktopChatPage() override;

    const QString& conversationID() const { return conversationID_; }
    const std::optional<QString>& locateMessageId() const { return locateMessageId_; }
    const std::optional<QString>& searchKeyword() const { return searchKeyword_; }
    bool isGroupChat() const { return conversationID_.startsWith(QStringLiteral("group_")); }

    // New parameters for the page shown: nothing when all three are the same;
    // another conversation leaves the old one and resets the page's state of
    // it; then a new setup runs.
    void setParameters(QString conversationID, std::optional<QString> locateMessageId,
                       std::optional<QString> searchKeyword);
    void routeStateChanged(const RouteState& state) override;
    void leftStack() override;

    // The chat's name: the friend's full remark (one-to-one), else the listed
    // conversation's show name, else the chat state's, else "".
    QString resolveShowName() const;
    // Opens the sidebar when closed, closes it when open.
    void showMoreOptions();
    bool isSidebarOpen() const { return sidebarOpen_; }

    ElidedLabel* titleLabel() const { return title_; }
    QToolButton* moreButton() const { return more_; }
    QWidget* bannerPlace() const { return bannerPlace_; }
    ChatBackgroundView* background() const { return background_; }
    SqueezeSidebar* sidebar() const { return sidebar_; }
    SidebarNavigator* sidebarNavigator() const { return navigator_; }
    QWidget* messageArea() const { return messageArea_; }
    DesktopMessageList* messageList() const { return messageList_; }
    QWidget* inputArea() const { return inputArea_; }
    QWidget* mutedNotice() const { return mutedNotice_; }
    DesktopChatInputBar* inputBar() const { return inputBar_; }

    // ---- composing and sending ----
    // A send from the input bar with its trimmed text: false when refused
    // (over 1000 units: the too-long dialog, nothing changes), true when the
    // content was taken.
    QCoro::Task<bool> handleSendMessage(QString text);
    void showMessageTooLongDialog();
    // The quoted message's abstract: its text, or its kind in brackets.
    static QString quoteText(const ChatMessage& message);
    QWidget* quotePreview() const { return quotePreview_; }
    // The draft the page would keep for its conversation now: on this device
    // (with local paths) or on the service (without them).
    QString currentDraft(ChatDraft::Keeper keeper = ChatDraft::Keeper::thisDevice) const;
    // How long after a change the draft being typed is kept on this device.
    static constexpr std::chrono::milliseconds kTypingSaveDelay{1000};
    // Writes the draft of the conversation shown to the service now (a quit or
    // a sign-out is about to end the session, and the chat is left only after it).
    QCoro::Task<> writeDraftNow();
    // The same for every chat page on a router's stack.
    static QCoro::Task<> writeOpenDrafts();
    const std::optional<ChatMessage>& quoteMessage() const { return quoteMessage_; }
    void setQuoteMessage(std::optional<ChatMessage> message);
    const QStringList& atUserIds() const { return atUserIds_; }
    const QHash<QString, QString>& atNameToUserId() const { return atNameToUserId_; }
    // Records a mention of `userID` written as "@" + `name` in the bar.
    void addMention(const QString& name, const QString& userID);
    // "@" typed in a group chat: the member picker, then the chosen name.
    QCoro::Task<> handleAtInput();
    // A long press on someone's avatar in a group chat mentions them.
    void handleAvatarLongPress(const ChatMessage& message);
    const QList<FilePreviewData>& droppedFiles() const { return droppedFiles_; }
    void setDroppedFiles(QList<FilePreviewData> files);
    // Adds the regular files among `paths` that pass the checks (refused
    // types and the size limit toast), in order; then focuses the input.
    QCoro::Task<> addDroppedPaths(QStringList paths);
    // A file pasted into the input bar, after the same checks.
    QCoro::Task<> addPastedFile(FilePreviewData file);
    bool isDragging() const { return isDragging_; }
    DragOverlay* dragOverlay() const { return dragOverlay_; }
    DropFilesPanel* dropFilesPanel() const { return dropPanel_; }
    // Where sends go; the conversation's chat state unless replaced.
    void setSendTarget(std::shared_ptr<ChatSendTarget> target) { sendTarget_ = std::move(target); }
    const QString& sidebarKey() const { return sidebarKey_; }

Q_SIGNALS:
    // A setup run reached its end for this conversation (a run superseded by
    // a newer one, or whose page left, never does).
    void setupFinished(const QString& conversationID);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // After a message menu, the keys typed go to the input bar's editor
    // again unless a dialog opened from the menu holds them.
    void watchMessageMenus();
    void keepFocusOnMenuOpened() { returnFocusAfterMenu(false); }
    void returnFocusOnMenuClosed() { returnFocusAfterMenu(true); }
    void returnFocusAfterMenu(bool closed);
    void keepKeysOffControls(QWidget* old, QWidget* now);
    QWidget* buildAppBar();
    // The message list and the chips over it go here.
    QWidget* buildMessageArea();
    // The chat's input bar goes here.
    QWidget* buildInputArea();
    // A fresh input bar for the conversation shown.
    void rebuildInputBar();
    QWidget* buildMutedNotice();
    // A fresh navigator whose first page is the contact's panel or the group's.
    void buildSidebarContent();
    // The one-to-one chat's contact sidebar, once the sidebar first opens.
    void buildDueContactSidebar();

    void watchConversation();
    void unwatchConversation();
    void scheduleConversationSetup();
    QCoro::Task<> runConversationSetup(Generation::Ticket ticket, QString conversationID,
                                       std::optional<QString> locateMessageId, std::optional<QString> searchKeyword);
    // The steps when the page stops showing `conversationID`.
    void leaveConversation(const QString& conversationID);
    void clearCurrentConversationAfterPop(const QString& conversationID);
    // Forgets what the page held for the conversation it showed.
    void resetConversationLocalState();
    void closeSidebarAfterConversationChanged();
    void closeSidebar();

    void onConversationListChanged();
    void onChatStateChanged();
    void refreshHeader();
    void refreshInputArea();
    QString groupID() const;

    std::shared_ptr<ChatSendTarget> sendTarget();
    QCoro::Task<> clearConversationDraft(QString conversationID);
    // Gives the service `serviceDraft`, the form of `draft` that names no local path.
    // Nothing is sent when the conversation holds that draft already.
    QCoro::Task<> saveConversationDraft(QString conversationID, QString draft, QString serviceDraft);
    // The copy on this device once the conversation holds `serviceDraft`.
    static void settleLocalDraftCopy(const QString& owner, const QString& conversationID, const QString& draft,
                                     const QString& serviceDraft);
    QCoro::Task<> loadConversationDraft(Generation::Ticket ticket, QString conversationID);
    // Puts a stored draft's quote, text and files in place.
    void applyDraft(const QString& draft, const QString& conversationID);
    // While the chat is open its draft is kept on this device, at most a
    // second after a change.
    void scheduleTypingSave();
    void saveTypingCopy(const QString& conversationID);
    // The signed-in user whose drafts these are.
    static QString draftOwner();
    QWidget* buildQuotePreview(QWidget* place);
    // Whether a file may wait to be sent; refusals show their toast.
    QCoro::Task<bool> acceptWaitingFile(QString path, QString name, QString type);
    void setDragging(bool dragging);
    // After a send: the held-back arrivals are let in and the list goes to
    // its newest message.
    void revealNewestAfterSend();
    void refreshComposeExtras();

    // A message row's taps, menu and selection state.
    void decorateBubble(const ChatMessage& message, MessageBubble::Inputs& in);

    // ---- bubble callbacks ----
public:
    // A tap on the quote of `message`: jumps to the quoted message.
    void handleQuoteTap(const ChatMessage& message);
    // A merged record opens its page on top, titled "聊天记录" when it has no title.
    void handleMergerMessageTap(const ChatMessage& message);
    // An own message of a group chat: the first read and unread pages, filled
    // in from the contact and member lists, in the members panel.
    QCoro::Task<> showReadMembersPanel(ChatMessage message);
    // A voice transcript to the conversations picked in the forward pickers.
    QCoro::Task<> handleForwardVoiceText(ChatMessage message);
    // Sends `text` to each of `targets` in order, then toasts how many went
    // out; answers that number.
    QCoro::Task<int> forwardVoiceText(QString text, QStringList targets);
private:
    void decorateBubbleCallbacks(const ChatMessage& message, MessageBubble::Inputs& in);

    // ---- message menu ----
public:
    static constexpr qint64 kRevokeWindowSecs = 120;
    // The row menu of one message in its fixed order; none for group tips.
    QList<MessageActionMenuItem> getMessageMenuItems(const ChatMessage& message);
    // A downloaded video or a file goes to the clipboard as a file marker,
    // anything else as its content.
    QCoro::Task<> handleCopy(ChatMessage message);
    void handleQuote(const ChatMessage& message);
    // A revoked own text goes back into the input bar.
    void handleReedit(const ChatMessage& message);
    QCoro::Task<> handleDelete(ChatMessage message, bool needConfirm = true);
    QCoro::Task<> handleRevoke(ChatMessage message);
    // Adds a group text to the group's pinned list (at most five).
    QCoro::Task<> handlePinMessage(ChatMessage message);
    QCoro::Task<> handleVoiceToText(ChatMessage message);
    void handleClearVoiceText(const ChatMessage& message);
    QCoro::Task<> handleSaveAs(ChatMessage message);
    void handleComplaint(const ChatMessage& message);
private:
    // The local path recorded for the message's downloaded video when it is
    // the cached file of the video the message names now.
    std::optional<QString> downloadedVideoPath(const ChatMessage& message) const;
    // The media cache's copy of a file message's file, downloading it when
    // needed.
    static QCoro::Task<MediaDownload> localFileCopy(ChatMessage message);
    // My role in the loaded group of a group chat; unknown otherwise.
    GroupRoleType myGroupRole() const;

    // ---- multi-select and forwarding ----
public:
    // Selection mode with only `message` selected ("多选" of the row menu).
    void handleMultiSelect(const ChatMessage& message);
    // Forwards one message after the destination pickers ("转发" of the row menu).
    QCoro::Task<> handleForward(ChatMessage message);
    // The conversation ids ("c2c_…", "group_…") chosen in the forward
    // destination pickers, in the order chosen; none when cancelled.
    QCoro::Task<std::optional<QStringList>> pickForwardDestinations();
    bool isSelectionMode() const { return isSelectionMode_; }
    // In the order they were selected.
    const QStringList& selectedMessageIds() const { return selectedMessageIds_; }
    bool isMessageSelected(const QString& messageId) const { return selectedMessageIds_.contains(messageId); }
    void enterSelectionMode();
    void exitSelectionMode();
    // Unselects a selected message (the mode ends with the last one), else selects it.
    void toggleMessageSelection(const QString& messageId);
    // "删除" of the toolbar: after a confirmation the selected messages go.
    QCoro::Task<> deleteSelectedMessages();
    // "逐条转发" / "合并转发" of the toolbar: the selection's forwardable
    // messages, in conversation order, to the targets of the pickers.
    QCoro::Task<> forwardSelection(ForwardMode mode);
    // Shown instead of the input area while selecting; null until first used.
    QWidget* selectionToolbar() const { return selectionToolbar_; }
private:
    void decorateSelection(const ChatMessage& message, MessageBubble::Inputs& in);
    // Header, input area, toolbar and rows after the selection changed.
    void refreshSelection();
    QCoro::Task<> executeForward(ForwardMode mode, QStringList targets, QList<ChatMessage> messages);
    QWidget* selectionToolbar_ = nullptr;

    // ---- pinned and notice banners ----
public:
    ChatBannersRow* bannersRow() const { return banners_; }
    void showNotificationDialog(const QString& notification);
    void showPinnedMessagesDialog(const QList<PinnedMessage>& pinned);
    // Jumps to a pinned message; taps within a second of the last one, and
    // taps while a jump is loading, are ignored.
    void handlePinnedMessageTap(const QString& msgID);
    QCoro::Task<> handleUnpinMessage(QString msgID);
    // The pinned entry of `msgID` in the loaded group of a group chat.
    std::optional<PinnedMessage> findPinnedMessage(const QString& msgID) const;
    void showMessageDetailDialog(const QString& text);
private:
    QWidget* buildBannersRow();
    void refreshBanners();
    // A message that could not be found: its pinned text in the detail
    // dialog when it is pinned (true), else nothing (false).
    bool showPinnedTextOf(const QString& msgID);
    ChatBannersRow* banners_ = nullptr;
    qint64 lastPinnedTapMs_ = 0;

    // ---- more panel ----
public:
    // An action of the input bar's action row by its label: "照片", "视频",
    // "文件", "语音通话" or "视频通话"; any other label does nothing. Returns at
    // once; the pick or the call goes on by itself.
    void handleMorePanelAction(const QString& label);
    // A file pick runs: a second one is refused until it is released.
    bool isPickingFile() const { return isPickingFile_; }
private:
    void pickImage();
    void pickVideo();
    QCoro::Task<> pickAndSendFile();
    void startCall(bool isVideo);
    // The list goes to the newest message after a pick sent into `conversationID`.
    std::function<void()> revealNewestAfterPick(const QString& conversationID);
    bool isPickingFile_ = false;
    Generation filePickGeneration_;

    QPointer<ProviderContainer> container_;
    QString conversationID_;
    std::optional<QString> locateMessageId_;
    std::optional<QString> searchKeyword_;
    QString watchedConversationID_;  // the conversation whose holders the page watches
    QString watchedGroupID_;
    bool onStack_ = true;

    // Drafts of the conversation shown.
    bool draftLoaded_ = false;  // its draft has been read in
    QString keptDraft_;         // the draft already kept, on this device or in the conversation
    ClockTimer typingSave_;

    // Page-local state of the open chat.
    bool isDragging_ = false;
    bool isSelectionMode_ = false;
    QStringList selectedMessageIds_;
    std::optional<QString> lastPinnedNotFound_;
    bool sidebarOpen_ = false;
    bool contactSidebarDue_ = false;
    Generation setupGeneration_;

    QWidget* appBar_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLabel* selectionTitle_ = nullptr;
    QToolButton* more_ = nullptr;
    QWidget* bannerPlace_ = nullptr;
    QWidget* bannerDivider_ = nullptr;
    ChatBackgroundView* background_ = nullptr;
    QWidget* sidePanel_ = nullptr;
    SidebarNavigator* navigator_ = nullptr;
    SqueezeSidebar* sidebar_ = nullptr;
    QString sidebarKey_;
    QWidget* messageArea_ = nullptr;
    DesktopMessageList* messageList_ = nullptr;
    QWidget* inputArea_ = nullptr;
    QWidget* mutedNotice_ = nullptr;
    DesktopChatInputBar* inputBar_ = nullptr;
    QWidget* quotePreview_ = nullptr;
    DragOverlay* dragOverlay_ = nullptr;
    DropFilesPanel* dropPanel_ = nullptr;
    QLabel* quoteSender_ = nullptr;
    QLabel* quoteText_ = nullptr;

    std::optional<ChatMessage> quoteMessage_;
    QStringList atUserIds_;
    QHash<QString, QString> atNameToUserId_;
    QList<FilePreviewData> droppedFiles_;
    std::shared_ptr<ChatSendTarget> sendTarget_;
    // A group's and its members' changes redraw the header, the banners and
    // the input area once per turn of the event loop, however many arrive.
    CoalescedCall groupRedraw_{this, [this] {
        refreshHeader();
        refreshInputArea();
    }};
};

}  // namespace velora
