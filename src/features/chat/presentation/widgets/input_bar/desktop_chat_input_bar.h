#pragma once

#include "features/chat/presentation/widgets/input_bar/input_bar_content.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace velora {

class ChatInputEditor;
class EmojiPickerOverlay;
class InlineImageEmbedBuilder;
class InputBarClipboard;

// What the chat page gives the input bar.
struct DesktopChatInputBarParams {
    // A send: true when the page took the content and sent it.
    std::function<QCoro::Task<bool>(QString text)> onSend;
    bool enableAtMention = false;
    std::function<void()> onAtInput;
    std::function<void()> onPickImage;
    std::function<void()> onPickVideo;
    std::function<void()> onPickFile;
    std::function<void()> onVoiceCall;
    std::function<void()> onVideoCall;
    bool isGroup = false;
    bool isSelfChat = false;
    std::function<bool()> hasPendingFiles;
    std::function<void(QString path, QString name, qint64 size, QString type, std::optional<QString> thumbnail)>
        onPasteFile;
    // PageUp (-1) or PageDown (1) without modifiers: the chat's messages move
    // a view; the box keeps its caret. Unset, the box takes the keys itself.
    std::function<void(int pages)> onPageKey;
};

// The clipboard side of the bar: the copy of a selection holding images, cut,
// paste and the right-click menu (InputBarClipboard serves it by default).
// While a member is empty, the key falls to the text box (plain-text copy and
// cut; the box takes no paste of its own).
struct DesktopChatInputClipboard {
    std::function<void()> copyWithImages;
    std::function<void()> cut;
    std::function<void()> paste;
    std::function<void(QPoint globalPos)> contextMenu;
};

// The text box at the foot of the chat page: text with inline images, emoji,
// @-mentions, send keys and drafts. It sends nothing itself: a send hands
// the trimmed text to the page, which reads the pieces and clears the bar.
class DesktopChatInputBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int kMinEditorHeight = 50;
    static constexpr int kMaxEditorHeight = 90;
    static constexpr qint64 kImageDeleteGuardMs = 200;
    static constexpr qint64 kEnterAfterCompositionMs = 50;

    explicit DesktopChatInputBar(DesktopChatInputBarParams params, QWidget* parent = nullptr);
    ~DesktopChatInputBar() override;

    QList<ContentPiece> getContentPieces() const;
    // The text with images as U+FFFC, trimmed at both ends.
    QString getText() const;
    bool hasContent() const;
    // The bar's content as a draft body, and as a stored draft with nothing
    // else in it.
    QList<QuillDraftPiece> getDraftPieces() const;
    QString getDraftText() const;
    // Replaces the content with a draft body's pieces, or with the body of a
    // stored draft.
    void loadDraftPieces(const QList<QuillDraftPiece>& pieces);
    void loadDraftContent(const QString& draft);
    void insertAtText(const QString& text);
    void setText(const QString& text);
    void clearContent();
    void requestFocus();
    // Inserts an inline image (with its spacer) in place of the selection.
    void insertImage(const QString& path);
    // The send button follows hasContent(); the page calls this when its
    // pending files change.
    void refreshSendState();

    // Runs `edit` on the document as the bar's own change (no input-method
    // repair, no mention or smart-delete check), then takes the result as the
    // bar's current content.
    void applyEdit(const std::function<void()>& edit);

    void setClipboard(DesktopChatInputClipboard clipboard) { clipboard_ = std::move(clipboard); }
    InputBarClipboard* clipboardActions() const { return clipboardActions_; }
    const DesktopChatInputBarParams& params() const { return params_; }

    ChatInputEditor* editor() const { return editor_; }
    InlineImageEmbedBuilder* imageBuilder() const { return images_; }
    bool isSending() const { return isSending_; }
    bool isEmojiPickerOpen() const;
    EmojiPickerOverlay* emojiPicker() const;

    void showEmojiPicker();
    void closeEmojiPicker();
    // The picker's choices: insert at the cursor, and delete the character
    // before a collapsed cursor.
    void insertEmoji(const QString& emoji);
    void deleteBeforeCursor();

    QCoro::Task<> handleSend();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void onTextChanged();
    bool normalizeInlineImageImeArtifacts();
    void replaceImeMarkerWithImage(const ReplacedImageMarker& marker);
    void removeArtifactRanges(const QList<std::pair<int, int>>& ranges);
    void handleSmartDelete(const QString& text, int p);
    void onComposingChanged(bool composing);
    void refreshLastState();
    QString plainText() const;  // without the final line break
    int documentLength() const;
    void insertPlainAt(int offset, const QString& text);
    void insertImageAt(int offset, const QString& path);
    void setCursorAt(int offset);
    void fitEditorHeight();

    DesktopChatInputBarParams params_;
    DesktopChatInputClipboard clipboard_;
    InputBarClipboard* clipboardActions_ = nullptr;
    ChatInputEditor* editor_ = nullptr;
    InlineImageEmbedBuilder* images_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPointer<EmojiPickerOverlay> emoji_;
    std::function<void()> releaseEscape_;

    QString lastText_;
    QList<ContentPiece> lastPieces_;
    bool isNormalizing_ = false;
    std::optional<qint64> lastImageDeleteMs_;
    bool skipNextEnter_ = false;
    qint64 compositionEndedMs_ = 0;
    bool wasComposing_ = false;
    bool isSending_ = false;
};

}  // namespace velora
