#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/quote_message.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora {

class ChatNotifier;
class ProviderContainer;

// The actions behind the chat page's message menu and "more" panel: copying,
// quoting, re-editing, deleting, tapping a quote, picking and sending a
// photo, video or file, and starting a call. The page decides when each is
// offered and passes its callbacks. Every action catches its own failures;
// toasts appear only while `context` is still there.
class ChatActionsHandler {
public:
    // What a picker offers.
    enum class PickKind { image, video, file };
    // Shows a file picker over `context` and answers the chosen path, or none.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, PickKind kind)>;

    // An image message's picture, a rich-text message's content, or else the
    // voice transcript, the text selected in the bubble, or the whole text.
    static QCoro::Task<> handleCopy(ChatMessage message, QPointer<QWidget> context);
    static void handleQuote(const ChatMessage& message, const std::function<void()>& onQuote);
    // Only a text message with text calls back (the page puts the text back
    // into its input); anything else is refused with a toast.
    static void handleReedit(const ChatMessage& message, const std::function<void()>& onReedit, QWidget* context);
    // With `needConfirm`: a confirmation dialog first, and a toast for the
    // answer; without it the message is deleted silently.
    static QCoro::Task<> handleDelete(ChatMessage message, QPointer<ChatNotifier> notifier, QPointer<QWidget> context,
                                      bool needConfirm = true);
    // Jumps to the message a quote names, when it may be located.
    static void handleQuoteTap(const ChatMessage& message, ChatNotifier* notifier, QWidget* context);

    // A picture → its size check → the image editor; the edited picture goes
    // out as an image message with `quote`, then `scrollToBottom` and
    // `afterSend` run. Only the latest editor's answer is sent.
    static QCoro::Task<> pickAndSendImage(QPointer<QWidget> context, QString conversationID,
                                          std::function<void()> afterSend, std::function<void()> scrollToBottom,
                                          std::optional<QuoteMessage> quote, QPointer<ProviderContainer> container);
    static QCoro::Task<> pickAndSendVideo(QPointer<QWidget> context, QString conversationID,
                                          std::function<void()> scrollToBottom, QPointer<ProviderContainer> container);
    // A picked file goes out as a file message; `onStarted` runs as soon as
    // the send has started, `scrollToBottom` once it is done.
    static QCoro::Task<> handleSendFile(QPointer<QWidget> context, QPointer<ChatNotifier> notifier,
                                        std::function<void()> onStarted, std::function<void()> scrollToBottom);

    // Without a two-way friendship the chat gets the call-blocked notice and
    // nothing else happens; otherwise the call is placed, and its refusal is
    // shown as a toast.
    static QCoro::Task<> handleVoiceCall(QPointer<QWidget> context, QPointer<ChatNotifier> notifier, QString userID);
    static QCoro::Task<> handleVideoCall(QPointer<QWidget> context, QPointer<ChatNotifier> notifier, QString userID);

    // The name filter of a picker ("" for any file).
    static QString nameFilter(PickKind kind);
    // The extension a refused file is named by: the lower-cased text after
    // the last "." of `fileName`, or "无扩展名".
    static QString refusedExtension(const QString& fileName);
    // Tests: replaces the file dialog (nullptr restores it).
    static void setFilePicker(FilePicker picker);

private:
    static QCoro::Task<std::optional<QString>> pickFile(QWidget* context, PickKind kind);
    static QCoro::Task<> copyImage(ChatMessage message, QPointer<QWidget> context);
    static QCoro::Task<> startCall(QPointer<QWidget> context, QPointer<ChatNotifier> notifier, QString userID,
                                   bool isVideo);
};

}  // namespace velora
