/*
 * Composes the message editor with its action icons, send button and emoji picker, and keeps the
 * edited document consistent. User edits arrive in onTextChanged(), which compares the document
 * with lastText_ and lastPieces_ to repair inline images, remove whole mentions and detect a new
 * "@". The bar's own compound edits raise isNormalizing_ so that handler stays out, then call
 * refreshLastState() to renew the comparison base. Key presses pass through handleKey() before the
 * editor sees them, and Enter leads to handleSend(), which allows one send at a time. Inline
 * images take one document position and are followed by a spacer character, a pairing the
 * insertion, Backspace and repair code share.
 */
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"

#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/emoji_picker.h"
#include "features/chat/presentation/widgets/input_bar/inline_image_embed.h"
#include "features/chat/presentation/widgets/input_bar/input_bar_clipboard.h"
#include "domain/conversation/quill_draft.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/clock/clock.h"
#include "shared/services/escape_interceptor.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerInputBarIcons() { Q_INIT_RESOURCE(input_bar_icons); }

namespace velora {

namespace {
void initInputBarIcons() {
    // The static local makes the registration run once, however many bars are created.
    static const bool done = (registerInputBarIcons(), true);
    Q_UNUSED(done);
}

QToolButton* iconButton(const QString& name, const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(QStringLiteral(":/assets/icons/desktop/") + icon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(20, 20);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    // Without focus of its own, the button leaves the keyboard focus in the editor when clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    return button;
}

// Characters of an e-mail-like word: "@" right after one of them is no mention.
bool continuesWord(QChar c) {
    // Only ASCII letters, digits and a few signs count. So "bob@" is taken for an address in the
    // making, while "@" after a space or a Chinese character can start a mention.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'_' || u == u'%' || u == u'+' || u == u'-';
}

// Sets a flag for the life of the scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Sets the flag to false rather than back to its former value, so scopes on the same flag must
    // not be nested: the inner one would end the outer one's protection early.
    ~FlagScope() { flag_ = false; }

private:
    bool& flag_;
};
}  // namespace

DesktopChatInputBar::DesktopChatInputBar(DesktopChatInputBarParams params, QWidget* parent)
    : QFrame(parent), params_(std::move(params)) {
    initInputBarIcons();
    setObjectName(QStringLiteral("desktopChatInputBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopChatInputBar { background: white; border: 1px solid #E8E8E8;"
                                 " border-radius: 16px; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(8);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(20);
    auto* emoji = iconButton(QStringLiteral("inputBarEmoji"), QStringLiteral("emoji.svg"), QStringLiteral("表情"), this);
    auto* picture =
        iconButton(QStringLiteral("inputBarPicture"), QStringLiteral("picture.svg"), QStringLiteral("图片"), this);
    auto* video = iconButton(QStringLiteral("inputBarVideo"), QStringLiteral("video.svg"), QStringLiteral("视频"), this);
    auto* file = iconButton(QStringLiteral("inputBarFile"), QStringLiteral("file.svg"), QStringLiteral("文件"), this);
    connect(emoji, &QToolButton::clicked, this, [this]() { showEmojiPicker(); });
    // Wraps a callback so that an unset one makes the click do nothing. The callback is copied
    // here, so a later change to params_ would not reach these buttons.
    const auto call = [](const std::function<void()>& fn) {
        return [fn]() {
            if (fn) fn();
        };
    };
    connect(picture, &QToolButton::clicked, this, call(params_.onPickImage));
    connect(video, &QToolButton::clicked, this, call(params_.onPickVideo));
    connect(file, &QToolButton::clicked, this, call(params_.onPickFile));
    for (QToolButton* button : {emoji, picture, video, file}) actions->addWidget(button);
    actions->addStretch(1);
    // Call buttons appear only in a chat with one other person.
    if (!params_.isGroup && !params_.isSelfChat) {
        auto* voiceCall = iconButton(QStringLiteral("inputBarVoiceCall"), QStringLiteral("callvoice.svg"),
                                     QStringLiteral("语音通话"), this);
        auto* videoCall = iconButton(QStringLiteral("inputBarVideoCall"), QStringLiteral("callvedio.svg"),
                                     QStringLiteral("视频通话"), this);
        connect(voiceCall, &QToolButton::clicked, this, call(params_.onVoiceCall));
        connect(videoCall, &QToolButton::clicked, this, call(params_.onVideoCall));
        actions->addWidget(voiceCall);
        actions->addWidget(videoCall);
    }
    column->addLayout(actions);

    editor_ = new ChatInputEditor(this);
    editor_->setObjectName(QStringLiteral("inputBarEditor"));
    editor_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; font-size: 14px; }"));
    images_ = new InlineImageEmbedBuilder(editor_);
    editor_->keyHook = [this](QKeyEvent* event) { return handleKey(event); };
    // Places recorded for drawn images are dropped before each paint, so clicks are not matched
    // against positions from an older layout.
    editor_->beforePaint = [this]() { images_->forgetDrawnPlaces(); };
    editor_->clickHook = [this](QPointF point) {
        if (const std::optional<QString> path = images_->imageAt(point)) images_->onImageTap(*path);
    };
    clipboardActions_ = new InputBarClipboard(this);
    // The clipboard actions are reached through this set of functions. handleKey() tests each one
    // before use and leaves the key to the editor when it is not set.
    clipboard_ = clipboardActions_->seam();
    editor_->contextMenuHook = [this](QPoint globalPos) {
        if (clipboard_.contextMenu) clipboard_.contextMenu(globalPos);
    };
    // onTextChanged() ends up in refreshSendState(), which uses sendButton_. The button is created
    // further down, so nothing may edit the document before then.
    connect(editor_, &QTextEdit::textChanged, this, [this]() { onTextChanged(); });
    connect(editor_, &ChatInputEditor::composingChanged, this, [this](bool composing) { onComposingChanged(composing); });
    // Follows the laid-out size rather than the text, so the height also adapts when lines wrap
    // differently or an image is added.
    connect(editor_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this]() { fitEditorHeight(); });
    column->addWidget(editor_);
    fitEditorHeight();

    auto* sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(0, 0, 0, 0);
    sendRow->addStretch(1);
    sendButton_ = new QPushButton(QStringLiteral("发送"), this);
    sendButton_->setObjectName(QStringLiteral("inputBarSend"));
    sendButton_->setFixedSize(72, 30);
    sendButton_->setCursor(Qt::PointingHandCursor);
    sendButton_->setFocusPolicy(Qt::NoFocus);
    sendButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #3D8FED; color: white; border: none; border-radius: 6px; font-size: 14px; }"
        "QPushButton:disabled { background: #E5E5E5; color: #A0A0A0; }"));
    connect(sendButton_, &QPushButton::clicked, this, [this]() { handleSend(); });
    sendRow->addWidget(sendButton_);
    column->addLayout(sendRow);

    // Sets the button's first state, now that it exists.
    refreshSendState();
}

DesktopChatInputBar::~DesktopChatInputBar() {
    // The picker lives on the window: it goes with the bar that feeds it.
    if (emoji_) {
        // Dropping the callback first keeps the closing picker from giving focus to a bar that is
        // being destroyed. The Escape registration, normally released by that callback, is
        // therefore released separately below.
        emoji_->onClosed = nullptr;
        emoji_->close();
    }
    if (releaseEscape_) releaseEscape_();
}

// ---- Reading -------------------------------------------------------------

QList<ContentPiece> DesktopChatInputBar::getContentPieces() const { return contentPiecesOf(*editor_->document()); }

QString DesktopChatInputBar::plainText() const {
    QString text = rawTextOf(*editor_->document());
    // Drops the closing paragraph mark that a text document has even when empty. Offsets into the
    // result are used directly as cursor positions elsewhere.
    text.chop(1);
    return text;
}

// Includes that closing mark: an empty document has length 1 and "ab" has length 3. The last valid
// cursor position is therefore documentLength() - 1.
int DesktopChatInputBar::documentLength() const { return editor_->document()->characterCount(); }

QString DesktopChatInputBar::getText() const { return plainText().trimmed(); }

bool DesktopChatInputBar::hasContent() const {
    // More than the closing mark means there is text or an image. Files waiting outside the editor
    // count as content too, but the send button reflects them only when refreshSendState() runs.
    if (documentLength() > 1) return true;
    return params_.hasPendingFiles && params_.hasPendingFiles();
}

QList<QuillDraftPiece> DesktopChatInputBar::getDraftPieces() const { return draftPiecesOf(getContentPieces()); }

QString DesktopChatInputBar::getDraftText() const {
    return QuillDraft::encodeStored(getDraftPieces(), {}, std::nullopt);
}

// ---- Writing -------------------------------------------------------------

void DesktopChatInputBar::setCursorAt(int offset) {
    QTextCursor cursor(editor_->document());
    // Clamped because QTextCursor rejects a position outside the document and would stay where it
    // was.
    cursor.setPosition(std::clamp(offset, 0, documentLength() - 1));
    editor_->setTextCursor(cursor);
}

// Does not raise isNormalizing_ itself. Compound edits do so around it, while insertEmoji() leaves
// it down on purpose of being handled like typing in onTextChanged().
void DesktopChatInputBar::insertPlainAt(int offset, const QString& text) {
    insertTextAt(*editor_->document(), offset, text);
}

void DesktopChatInputBar::insertImageAt(int offset, const QString& path) {
    insertInlineImageAt(*editor_->document(), offset, path);
}

void DesktopChatInputBar::applyEdit(const std::function<void()>& edit) {
    {
        // The inner block ends the flag before refreshLastState(). While it is up, the textChanged
        // signals of the single steps are ignored, so half-finished edits are never compared or
        // repaired.
        FlagScope normalizing(isNormalizing_);
        edit();
    }
    refreshLastState();
}

// Renews the state that the next onTextChanged() compares with. It has to follow each edit made
// under isNormalizing_; otherwise the next keystroke would be measured against outdated text.
void DesktopChatInputBar::refreshLastState() {
    lastText_ = plainText();
    lastPieces_ = getContentPieces();
    refreshSendState();
}

void DesktopChatInputBar::refreshSendState() { sendButton_->setEnabled(hasContent()); }

void DesktopChatInputBar::requestFocus() { editor_->setFocus(Qt::OtherFocusReason); }

void DesktopChatInputBar::clearContent() {
    {
        FlagScope normalizing(isNormalizing_);
        editor_->clear();
    }
    // An empty document needs no reading, so the base is simply cleared. Unlike setText(), this
    // does not move the focus.
    lastText_.clear();
    lastPieces_.clear();
    refreshSendState();
}

void DesktopChatInputBar::setText(const QString& text) {
    {
        FlagScope normalizing(isNormalizing_);
        editor_->clear();
        if (!text.isEmpty()) {
            insertPlainAt(0, text);
            // QString sizes and document positions both count UTF-16 units, so the text's size is
            // the position right after it.
            setCursorAt(static_cast<int>(text.size()));
        }
    }
    refreshLastState();
    requestFocus();
}

void DesktopChatInputBar::loadDraftContent(const QString& draft) {
    loadDraftPieces(QuillDraft::decodeStored(draft).pieces);
}

void DesktopChatInputBar::loadDraftPieces(const QList<QuillDraftPiece>& pieces) {
    {
        FlagScope normalizing(isNormalizing_);
        editor_->clear();
        if (!pieces.isEmpty()) {
            for (const QuillDraftPiece& piece : pieces) {
                // Read anew for each piece, since the previous one has moved the end. In an empty
                // document an image goes to 0 and its spacer to 1, so the next piece starts at 2.
                const int end = documentLength() - 1;
                if (piece.type == QLatin1String("image")) {
                    // A picture of another device: nothing to show here.
                    if (piece.content.isEmpty()) continue;
                    insertImageAt(end, piece.content);
                    insertPlainAt(end + 1, QString(kImageSpacer));
                } else {
                    insertPlainAt(end, piece.content);
                }
            }
            setCursorAt(documentLength() - 1);
        }
    }
    refreshLastState();
    requestFocus();
}

void DesktopChatInputBar::insertAtText(const QString& text) {
    // The trailing space closes the inserted word. Deleting that space later is what makes
    // handleSmartDelete() remove a mention as a whole.
    insertEmoji(text + QLatin1Char(' '));
    requestFocus();
}

void DesktopChatInputBar::insertEmoji(const QString& emoji) {
    // At the selection's start point; a selection is not replaced.
    const int offset = std::clamp(editor_->textCursor().anchor(), 0, documentLength() - 1);
    insertPlainAt(offset, emoji);
    setCursorAt(offset + static_cast<int>(emoji.size()));
}

void DesktopChatInputBar::deleteBeforeCursor() {
    const QTextCursor current = editor_->textCursor();
    const int p = current.position();
    // Does nothing with a selection or at the start of the document.
    if (current.hasSelection() || p == 0) return;
    const QTextDocument* document = editor_->document();
    // Characters outside the basic plane, such as most emoji, take two UTF-16 units. Both halves
    // of the pair go together, since removing one would leave a broken character.
    int units = 1;
    if (p >= 2 && document->characterAt(p - 1).isLowSurrogate() && document->characterAt(p - 2).isHighSurrogate())
        units = 2;
    QTextCursor cursor(editor_->document());
    cursor.setPosition(p - units);
    cursor.setPosition(p, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setCursorAt(p - units);
}

void DesktopChatInputBar::insertImage(const QString& path) {
    {
        FlagScope normalizing(isNormalizing_);
        QTextCursor selection = editor_->textCursor();
        // A selection is replaced. After the removal the cursor stands where it began, so with c =
        // 3 the image lands at 3, the spacer at 4 and the cursor at 5.
        selection.removeSelectedText();
        const int c = selection.position();
        insertImageAt(c, path);
        insertPlainAt(c + 1, QString(kImageSpacer));
        setCursorAt(c + 2);
    }
    refreshLastState();
}

// ---- Keys ----------------------------------------------------------------

bool DesktopChatInputBar::handleKey(QKeyEvent* event) {
    // Returning true means the key is used up; false hands it to the editor's own handling. The
    // order matters: shortcuts come first, then page keys, then Enter and Backspace.
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Repeats from a held key skip the special handling below, so holding Enter does not trigger
    // further sends and holding Backspace deletes in the editor's usual way.
    if (event->isAutoRepeat() && (enter || key == Qt::Key_Backspace)) return false;

    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (command && key == Qt::Key_F) return true;
    // Taken over only when the selection holds an image, marked by the object replacement
    // character. A pure text selection falls through to the editor's plain-text copy.
    if (command && key == Qt::Key_C && clipboard_.copyWithImages) {
        const QString selected = editor_->textCursor().selection().toRawText();
        if (selected.contains(kObjectReplacement)) {
            clipboard_.copyWithImages();
            return true;
        }
    }
    if (command && key == Qt::Key_X && clipboard_.cut) {
        clipboard_.cut();
        return true;
    }
    // The editor itself refuses all clipboard content, so pasting depends entirely on this
    // function.
    if (command && key == Qt::Key_V && clipboard_.paste) {
        clipboard_.paste();
        return true;
    }

    const bool pageKey = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // The keypad modifier is tolerated, so the keypad's page keys work too; with any other
    // modifier the key stays with the editor. During a composition the keys are left alone because
    // the input method may use them to page its candidates.
    if (pageKey && !(modifiers & ~Qt::KeypadModifier) && params_.onPageKey && !editor_->isComposing()) {
        params_.onPageKey(key == Qt::Key_PageUp ? -1 : 1);
        return true;
    }

    if (enter) {
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
            // A line break of its own (the box would add a soft one for Shift).
            QTextCursor cursor = editor_->textCursor();
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            // textCursor() returns a copy, so the moved cursor has to be set back for the caret to
            // follow onto the new line.
            editor_->setTextCursor(cursor);
            return true;
        }
        if (editor_->isComposing()) {
            // Enter ends the composition; its text goes in and nothing is sent.
            skipNextEnter_ = false;
            editor_->commitComposition();
            return true;
        }
        if (skipNextEnter_) {
            // One Enter uses up the flag whether or not it is absorbed. An Enter later than
            // kEnterAfterCompositionMs after the composition's end therefore sends normally.
            skipNextEnter_ = false;
            // Only an Enter that comes with the end of the composition is absorbed.
            if (Clock::instance().nowMs() - compositionEndedMs_ <= kEnterAfterCompositionMs) return true;
        }
        handleSend();
        return true;
    }

    if (key == Qt::Key_Backspace) {
        const QTextCursor cursor = editor_->textCursor();
        const int p = cursor.position();
        // With a selection, or at the start, the editor's own Backspace does the work.
        if (cursor.hasSelection() || p <= 0) return false;
        const qint64 now = Clock::instance().nowMs();
        if (lastImageDeleteMs_ && now - *lastImageDeleteMs_ < kImageDeleteGuardMs) return false;
        // Only an image directly followed by its spacer, both right before the cursor, is treated
        // as one unit. Anything else is left to the editor.
        if (!isImageAndSpacerBefore(getContentPieces(), p)) return false;
        lastImageDeleteMs_ = now;
        QTextCursor range(editor_->document());
        // Two positions cover image and spacer. With the cursor at 5 they are 3 and 4, and the
        // cursor ends at 3.
        range.setPosition(p - 2);
        range.setPosition(p, QTextCursor::KeepAnchor);
        range.removeSelectedText();
        setCursorAt(p - 2);
        return true;
    }
    return false;
}

void DesktopChatInputBar::onComposingChanged(bool composing) {
    // Acts only on the change from composing to not composing. Some input methods deliver the
    // confirming Enter as a key press of its own afterwards, and the noted time lets handleKey()
    // recognize it.
    if (wasComposing_ && !composing) {
        skipNextEnter_ = true;
        compositionEndedMs_ = Clock::instance().nowMs();
    }
    wasComposing_ = composing;
}

// ---- Sending -------------------------------------------------------------

QCoro::Task<> DesktopChatInputBar::handleSend() {
    // Covers both Enter and the button: while a send is under way, further attempts return at
    // once.
    if (isSending_) co_return;
    const QString text = getText();
    const bool pending = params_.hasPendingFiles && params_.hasPendingFiles();
    // Blank text is enough when files are waiting; with neither there is nothing to send.
    if (text.isEmpty() && !pending) co_return;
    if (!params_.onSend) co_return;
    // Raised before the wait, because events keep being handled while the task is suspended.
    isSending_ = true;
    const CallGuard guard(this);
    auto sending = params_.onSend(text);
    const bool accepted = co_await sending;
    // The bar may have been destroyed during the wait, so no member is touched once the guard
    // fails.
    if (!guard) co_return;
    // A refused send unlocks immediately, so the user can try again. The text is not cleared here
    // in either case.
    if (!accepted) {
        isSending_ = false;
        requestFocus();
        co_return;
    }
    // After an accepted send the lock is held until the next frame, and only then does the editor
    // take the focus back.
    afterNextFrame(this, [this]() {
        isSending_ = false;
        requestFocus();
    });
}

// ---- Changes -------------------------------------------------------------

void DesktopChatInputBar::onTextChanged() {
    // Edits made by the bar itself are skipped here; their callers renew the comparison base.
    if (isNormalizing_) return;
    // When a repair took place, it has already called refreshLastState(), so the comparison below
    // would have nothing valid to work on.
    if (normalizeInlineImageImeArtifacts()) return;

    const QString text = plainText();
    const int p = editor_->textCursor().position();
    bool mention = false;
    // The text must have grown and the character before the cursor must be "@". Deleting back to
    // an existing "@" or merely moving the cursor does not count.
    if (params_.enableAtMention && text.size() > lastText_.size() && p > 0 && p <= text.size() &&
        text.at(p - 1) == QLatin1Char('@')) {
        // In "hi @" the character before the "@" is a space, so this is a mention; in "bob@" it is
        // a letter, so it is not. An "@" at the very start counts as well.
        mention = !(p >= 2 && continuesWord(text.at(p - 2)));
    }
    // Detects a deleted space: in "hi @bob " removing the last character leaves the cursor at 7,
    // where the old text had a space.
    if (text.size() < lastText_.size() && p < lastText_.size() && lastText_.at(p) == QLatin1Char(' '))
        handleSmartDelete(text, p);
    else
        lastText_ = text;
    // Read after the smart delete, which may have changed the document again.
    lastPieces_ = getContentPieces();
    refreshSendState();
    // Called last, with text, pieces and button already up to date, because the callback may
    // itself edit the bar.
    if (mention && params_.onAtInput) params_.onAtInput();
}

void DesktopChatInputBar::handleSmartDelete(const QString& text, int p) {
    if (text.isEmpty()) {
        lastText_ = text;
        return;
    }
    int found = -1;
    // Looks back from the cursor for an "@" and gives up at the first space. For "hi @bob" with p
    // = 7 it finds 3 and the range 3 to 7 goes, leaving "hi ". In "@bob hi" the space after "@bob"
    // ends the search and nothing more is removed.
    for (int i = std::min(std::max(p - 1, 0), static_cast<int>(text.size()) - 1); i >= 0; --i) {
        if (text.at(i) == QLatin1Char('@')) {
            found = i;
            break;
        }
        if (text.at(i) == QLatin1Char(' ')) break;
    }
    QString result = text;
    // A distance of 1 would be a bare "@" with no name after it, which stays.
    if (found >= 0 && p - found > 1) {
        // The space after a mention went: the whole mention goes with it.
        FlagScope normalizing(isNormalizing_);
        QTextCursor range(editor_->document());
        range.setPosition(found);
        range.setPosition(p, QTextCursor::KeepAnchor);
        range.removeSelectedText();
        setCursorAt(found);
        result = plainText();
    }
    lastText_ = result;
}

bool DesktopChatInputBar::normalizeInlineImageImeArtifacts() {
    const QList<ContentPiece> pieces = getContentPieces();
    const QString text = plainText();
    // Compares with the pieces from before the change, so lastPieces_ must not be renewed until
    // this has run. A true result tells onTextChanged() that the document was changed and the
    // state refreshed.
    if (const auto marker = firstReplacedImageMarker(text, pieces, lastPieces_)) {
        replaceImeMarkerWithImage(*marker);
        return true;
    }
    const QList<std::pair<int, int>> ranges = findInlineImageImeArtifactRanges(pieces);
    if (ranges.isEmpty()) return false;
    removeArtifactRanges(ranges);
    return true;
}

void DesktopChatInputBar::replaceImeMarkerWithImage(const ReplacedImageMarker& marker) {
    {
        FlagScope normalizing(isNormalizing_);
        int cursor = editor_->textCursor().position();
        QTextCursor range(editor_->document());
        range.setPosition(marker.offset);
        range.setPosition(marker.offset + marker.length, QTextCursor::KeepAnchor);
        range.removeSelectedText();
        insertImageAt(marker.offset, marker.path);
        // An existing spacer is reused, so that the image does not end up with two.
        const bool spacerFollows = isInlineImageSpacer(editor_->document()->characterAt(marker.offset + 1));
        if (!spacerFollows) insertPlainAt(marker.offset + 1, QString(kImageSpacer));
        // A cursor past the marker moves back by the marker's length and forward by what was put
        // in. For a marker of 4 at offset 2 and the cursor at 6, a new spacer gives 6 - 4 + 1 + 1
        // = 4, right behind image and spacer.
        if (cursor > marker.offset) cursor = cursor - marker.length + 1 + (spacerFollows ? 0 : 1);
        setCursorAt(cursor);
    }
    refreshLastState();
}

void DesktopChatInputBar::removeArtifactRanges(const QList<std::pair<int, int>>& ranges) {
    {
        FlagScope normalizing(isNormalizing_);
        int cursor = editor_->textCursor().position();
        // Works from the last range to the first, so removing one does not shift the offsets still
        // to come. This relies on the ranges being in ascending order.
        for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
            QTextCursor range(editor_->document());
            range.setPosition(it->first);
            range.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
            range.removeSelectedText();
            // A cursor behind the range moves back by its full length, one inside it moves to its
            // start. For a range of 4 at offset 5, a cursor at 10 goes to 6 and one at 7 goes to
            // 5.
            if (it->first < cursor) cursor -= std::min(it->second, cursor - it->first);
        }
        setCursorAt(cursor);
    }
    refreshLastState();
}

// ---- Layout --------------------------------------------------------------

void DesktopChatInputBar::fitEditorHeight() {
    // Rounded up so that a fractional height does not cut off the last line. Above
    // kMaxEditorHeight the box stops growing and its content scrolls.
    const int content = static_cast<int>(std::ceil(editor_->document()->size().height()));
    editor_->setFixedHeight(std::clamp(content, kMinEditorHeight, kMaxEditorHeight));
}

void DesktopChatInputBar::mousePressEvent(QMouseEvent* event) {
    // A press on the bar's empty area puts the caret into the editor.
    requestFocus();
    QFrame::mousePressEvent(event);
}

// ---- Emoji ---------------------------------------------------------------

EmojiPickerOverlay* DesktopChatInputBar::emojiPicker() const { return emoji_; }

// emoji_ is a guarded pointer that turns null once the picker is deleted, so both its existence
// and its visibility are tested.
bool DesktopChatInputBar::isEmojiPickerOpen() const { return !emoji_.isNull() && emoji_->isVisible(); }

void DesktopChatInputBar::showEmojiPicker() {
    if (isEmojiPickerOpen()) return;
    QWidget* root = window();
    const QPoint barTopLeft = mapTo(root, QPoint(0, 0));
    // The panel starts 100 to the left of the bar and ends 8 above it. For a bar at (300, 700) its
    // top left corner is (200, 692 - kPanelHeight).
    const QPoint panel(barTopLeft.x() - 100, barTopLeft.y() - EmojiPickerOverlay::kPanelHeight - 8);
    emoji_ = new EmojiPickerOverlay(root, panel);
    // The picker belongs to the window, not to the bar, so its callbacks hold a guarded pointer
    // and do nothing once the bar is gone.
    const QPointer<DesktopChatInputBar> self(this);
    // The picker stays open; keys typed next land in the editor, and Escape
    // still closes the picker first.
    emoji_->onChosen = [self](const QString& emoji) {
        if (!self) return;
        self->insertEmoji(emoji);
        self->requestFocus();
    };
    emoji_->onBackspace = [self]() {
        if (self) self->deleteBeforeCursor();
    };
    emoji_->onClosed = [self]() {
        if (!self) return;
        self->requestFocus();
        if (!self->releaseEscape_) return;
        // Moved into a local before the call, so the member is already empty while release runs
        // and a repeated close finds nothing to release. The explicit null is needed because a
        // moved-from std::function has no specified content.
        const std::function<void()> release = std::move(self->releaseEscape_);
        self->releaseEscape_ = nullptr;
        release();
    };
    releaseEscape_ = EscapeInterceptor::registerInterceptor([self]() {
        // Returning false reports that Escape was not used here, which is the case when the bar is
        // gone or the picker is not showing.
        if (!self || !self->isEmojiPickerOpen()) return false;
        self->closeEmojiPicker();
        return true;
    });
}

void DesktopChatInputBar::closeEmojiPicker() {
    if (emoji_) emoji_->close();
}

}  // namespace velora
