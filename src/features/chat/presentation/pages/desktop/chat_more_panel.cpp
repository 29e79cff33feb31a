/*
 * Connects the input bar's picture, video, file and call buttons to the chat page and starts the
 * matching action. Each button carries a label, and one handler on the page picks the action by
 * comparing labels. Picking and sending are left to ChatActionsHandler, which gets callbacks for
 * what the page must do afterwards: scroll to the newest message, drop the used quote or allow
 * another file pick. Those callbacks may come late, so they check that the page still exists and
 * still shows the same conversation, quote or pick.
 */
#include "features/chat/presentation/pages/desktop/chat_more_panel.h"

#include "im/im_managers/conversation_manager.h"
#include "features/chat/presentation/pages/desktop/chat_send_plan.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

namespace velora {

namespace {
// These texts are keys as well as labels: the buttons and handleMorePanelAction must use the same
// ones, or a click does nothing.
const QString kPhoto = QStringLiteral("照片");
const QString kVideo = QStringLiteral("视频");
const QString kFile = QStringLiteral("文件");
const QString kVoiceCall = QStringLiteral("语音通话");
const QString kVideoCall = QStringLiteral("视频通话");
}  // namespace

void wireMorePanel(DesktopChatPage* page, DesktopChatInputBarParams& params) {
    const QPointer<DesktopChatPage> self(page);
    // Makes one callback per label. The guarded pointer lets the input bar's callbacks outlive the
    // page without harm.
    const auto action = [self](const QString& label) {
        return [self, label]() {
            if (self) self->handleMorePanelAction(label);
        };
    };
    params.onPickImage = action(kPhoto);
    params.onPickVideo = action(kVideo);
    params.onPickFile = action(kFile);
    params.onVoiceCall = action(kVoiceCall);
    params.onVideoCall = action(kVideoCall);
}

// An unknown label falls through every comparison and is ignored.
void DesktopChatPage::handleMorePanelAction(const QString& label) {
    if (label == kPhoto)
        pickImage();
    else if (label == kVideo)
        pickVideo();
    else if (label == kFile)
        pickAndSendFile();
    else if (label == kVoiceCall)
        startCall(false);
    else if (label == kVideoCall)
        startCall(true);
}

// The conversation is remembered because a send can finish after the page has moved to another
// chat, whose list must not jump then.
std::function<void()> DesktopChatPage::revealNewestAfterPick(const QString& conversationID) {
    return [self = QPointer<DesktopChatPage>(this), conversationID]() {
        if (self && self->conversationID_ == conversationID) self->revealNewestAfterSend();
    };
}

void DesktopChatPage::pickImage() {
    if (!container_) return;
    // The quote of this moment goes with the picture; it is taken out of the
    // input area once the picture is on its way, unless another message has
    // been quoted meanwhile.
    std::optional<QuoteMessage> quote;
    if (quoteMessage_) quote = quoteReferenceOf(*quoteMessage_);
    // The id is kept apart from the quote, which is moved into the call below, so the callback can
    // still tell which quote was used.
    const std::optional<QString> quotedID = quote ? std::optional<QString>(quote->messageID) : std::nullopt;
    auto consumeQuote = [self = QPointer<DesktopChatPage>(this), quotedID]() {
        if (!self || !quotedID || !self->quoteMessage_ || self->quoteMessage_->msgId() != *quotedID) return;
        self->setQuoteMessage(std::nullopt);
    };
    ChatActionsHandler::pickAndSendImage(this, conversationID_, std::move(consumeQuote),
                                         revealNewestAfterPick(conversationID_), std::move(quote), container_);
}

void DesktopChatPage::pickVideo() {
    if (!container_) return;
    // Unlike a picture, a video is sent without the quote, which stays in the input area.
    ChatActionsHandler::pickAndSendVideo(this, conversationID_, revealNewestAfterPick(conversationID_), container_);
}

QCoro::Task<> DesktopChatPage::pickAndSendFile() {
    // A second click while a pick is still going on is ignored.
    if (isPickingFile_ || !container_) co_return;
    isPickingFile_ = true;
    // A release from an older pick arriving late leaves a newer pick's guard closed.
    const Generation::Ticket ticket = filePickGeneration_.next();
    // Given to the handler so that it can allow the next pick before the whole send is over.
    // Calling it twice does no harm, since it acts only while its ticket is the current one.
    const std::function<void()> release = [self = QPointer<DesktopChatPage>(this), ticket]() {
        if (self && ticket.isCurrent()) self->isPickingFile_ = false;
    };
    const CallGuard guard(this);
    auto sending = ChatActionsHandler::handleSendFile(this, container_->read(chatProvider, conversationID_), release,
                                                      revealNewestAfterPick(conversationID_));
    co_await sending;
    if (!guard) co_return;
    // Whatever came of it (a cancelled dialog, a refused file, a failure).
    release();
}

// The refusals come first and use the same wording for both kinds of call, with only the word for
// video or voice changed.
void DesktopChatPage::startCall(bool isVideo) {
    const QString kind = isVideo ? QStringLiteral("视频") : QStringLiteral("语音");
    if (ConversationManager::isSelfConversationID(conversationID_)) {
        ToastUtils::showCenterToast(this, QStringLiteral("不能给自己发起") + kind + QStringLiteral("通话"));
        return;
    }
    if (isGroupChat()) {
        ToastUtils::showCenterToast(this, QStringLiteral("群聊暂不支持") + kind + QStringLiteral("通话"));
        return;
    }
    if (!container_) return;
    // Groups have been turned away above, so the id is expected to start with the four characters
    // of the prefix: "c2c_123" gives "123".
    const QString userID = conversationID_.mid(4);  // after "c2c_"
    ChatNotifier* chat = container_->read(chatProvider, conversationID_);
    if (isVideo)
        ChatActionsHandler::handleVideoCall(this, chat, userID);
    else
        ChatActionsHandler::handleVoiceCall(this, chat, userID);
}

}  // namespace velora
