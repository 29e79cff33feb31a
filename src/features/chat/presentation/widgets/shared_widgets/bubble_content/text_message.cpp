/*
 * Draws a text message as formatted spans in a selectable view and ties its selection to a record
 * shared by the window. The text is cut if long, split into spans and inserted into the view's
 * document once, at construction. Presses reach this widget through an event filter before the
 * view handles them, so changes to the selection wait for the next turn of the event loop.
 * Selections go to the record, whose changes in turn decide whether the bubble asks to be kept
 * alive. Activated links are checked before they are opened.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"

#include "core/theme/app_theme.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "shared/utils/text_cut.h"
#include "shared/utils/toast_utils.h"
#include "shared/utils/web_link.h"
#include "shared/widgets/keep_alive.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QDesktopServices>
#include <QFont>
#include <QLineF>
#include <QMouseEvent>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace velora {

namespace {
constexpr int kFontPx = 16;
constexpr qint64 kDoublePressMs = 500;
constexpr qreal kDoublePressDistance = 20;
const QColor kAccentBlue = QColor::fromRgba(AppTheme::accent);
const QColor kLinkBlue(0xFF4A90E2u);
const QColor kKeywordOrange(0xFFFF9800u);

// One opener for the whole process, empty until setUrlOpener fills it; while it is empty, openLink
// uses QDesktopServices.
TextMessage::UrlOpener& urlOpener() {
    static TextMessage::UrlOpener opener;
    return opener;
}

QTextCharFormat spanFormat(int weight, const QColor& colour, double scale) {
    return bubbleTextFormat(scaledBubblePx(kFontPx, scale), weight, colour);
}
}  // namespace

TextMessage::TextMessage(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new DocumentTextView(this);
    view_->setSelectable(inputs_.selectableText);
    layout->addWidget(view_);
    buildTextContent();

    connect(view_, &DocumentTextView::linkActivated, this, &TextMessage::openLink);
    // Without selectable text the filter is not installed either, so double presses and right
    // clicks do nothing here.
    if (inputs_.selectableText) {
        view_->installEventFilter(this);
        connect(view_, &DocumentTextView::selectionChanged, this, [this] {
            QString selected = view_->selectedText();
            // A selection that reaches the "…" of a cut text takes the rest of
            // the message with it.
            if (cutAt_ >= 0 && view_->selectionEnd() > cutAt_) {
                // With the cut at 4000, a selection from 3990 to 4001 takes in the mark and yields
                // the message from 3990 to its end; one from 3990 to 4000 stays as selected.
                const QString whole = inputs_.message.text().value_or(QString());
                selected = whole.mid(std::min<qsizetype>(view_->selectionStart(), cutAt_));
            }
            setRegionSelectedText(this, selected.isEmpty() ? std::nullopt : std::optional<QString>(selected),
                                  inputs_.message.msgId());
        });
    }
}

TextMessage::~TextMessage() = default;

std::optional<QString> TextMessage::getSelectedTextForMessage(QWidget* context, const QString& msgId) {
    TextSelectionRecord* record = TextSelectionRecord::of(context);
    return record ? record->selectedTextFor(msgId) : std::nullopt;
}

void TextMessage::setRegionSelectedText(QWidget* context, const std::optional<QString>& text, const QString& msgId) {
    if (TextSelectionRecord* record = TextSelectionRecord::of(context)) record->setRegion(text, msgId);
}

void TextMessage::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

bool TextMessage::wantsKeepAlive() const {
    return hasSelection_ || (record_ && record_->refersTo(inputs_.message.msgId()));
}

// The record belongs to the top-level window, which a bubble knows only once
// it sits in one.
bool TextMessage::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) attachToWindowRecord();
    return QWidget::event(event);
}

void TextMessage::attachToWindowRecord() {
    if (!parentWidget()) return;
    TextSelectionRecord* record = TextSelectionRecord::of(this);
    // Show events repeat, and connecting again to the same record would run renewKeepAlive several
    // times for each change.
    if (record == record_) return;
    if (record_) disconnect(record_, nullptr, this, nullptr);
    record_ = record;
    // What was sent before the move does not count for the new surroundings, so a standing wish is
    // sent again below.
    keepAliveSent_ = false;
    connect(record_, &TextSelectionRecord::changed, this, &TextMessage::renewKeepAlive);
    renewKeepAlive();
}

void TextMessage::renewKeepAlive() {
    const bool wanted = wantsKeepAlive();
    if (wanted == keepAliveSent_) return;
    // A wish that was not accepted stays unsent, so the next change tries again; a withdrawal
    // counts as sent whatever the answer.
    if (requestKeepAlive(this, wanted) || !wanted) keepAliveSent_ = wanted;
}

// The four drawings, each a run of plain texts with character formats; the
// text never goes through HTML.
void TextMessage::buildTextContent() {
    const ChatMessage& message = inputs_.message;
    const QString& whole = message.text().value_or(QString());
    // A bubble lays out at most a screenful or so of a long text; select-all,
    // copy and forward still take the whole message.
    const bool cut = whole.size() > kMaxShownTextUnits;
    const QString text = cut ? whole.left(cutBefore(whole, kMaxShownTextUnits)) : whole;
    // The size the text really got, since cutBefore picks the place. It is also the position of
    // the "…" in the document; -1 means uncut, and the selection handler tests for that.
    cutAt_ = cut ? text.size() : -1;
    const bool hasMentions = message.atUserList() && !message.atUserList()->isEmpty();
    const QString keyword = inputs_.searchKeyword.value_or(QString());
    // Spans are found in the shortened text, so their starts and lengths index text, not whole.
    const QList<TextSpan> spans = buildTextSpans(text, hasMentions, keyword);

    const bool own = inputs_.isSelf;
    const QColor base = own ? QColor(Qt::white) : AppTheme::lightTheme().onSurface;
    const int mentionWeightValue = mentionWeight(message, inputs_.ownUserId);

    QTextDocument* doc = view_->document();
    doc->clear();
    QTextCursor cursor(doc);
    // One edit: the document is laid out once, not after every span.
    cursor.beginEditBlock();
    for (const TextSpan& span : spans) {
        const QString piece = text.mid(span.start, span.length);
        QTextCharFormat format;
        switch (span.kind) {
        case SpanKind::plain:
            format = spanFormat(QFont::Normal, base, inputs_.textScale);
            break;
        case SpanKind::mention:
            format = spanFormat(mentionWeightValue, own ? QColor(Qt::white) : kAccentBlue, inputs_.textScale);
            break;
        case SpanKind::link:
            format = spanFormat(QFont::Medium, own ? QColor(Qt::white) : kLinkBlue, inputs_.textScale);
            format.setAnchor(true);
            // The link is kept as written; openLink normalises and checks it when it is activated.
            format.setAnchorHref(piece);
            break;
        case SpanKind::keyword:
            format = spanFormat(QFont::Bold, kKeywordOrange, inputs_.textScale);
            break;
        }
        cursor.insertText(piece, format);
    }
    if (cut) cursor.insertText(QStringLiteral("…"), spanFormat(QFont::Normal, base, inputs_.textScale));
    cursor.endEditBlock();
    view_->documentChanged();
}

bool TextMessage::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers the second press of a quick pair as a double click event instead of a press, so
    // both types are needed to see every press. The event is passed on, and the view still gets
    // it.
    if (watched == view_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        onDesktopPointerDown(static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void TextMessage::onDesktopPointerDown(const QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        // The message menu opened by this press has taken its snapshot already.
        QTimer::singleShot(0, this, [this] { clearDesktopSelection(); });
        return;
    }
    const qint64 now = Clock::instance().nowMs();
    const QPointF pos = event->position();
    // Presses at 10000 and 10400 ms, 5 pixels apart, select everything; at 10500 ms, or 20 pixels
    // away, the second one only starts a new pair.
    if (now - lastPressTime_ < kDoublePressMs && QLineF(pos, lastPressPosition_).length() < kDoublePressDistance) {
        desktopSelectAll();
        // Zero ends the pair, so a third quick press is measured as a first one and does not
        // select all again.
        lastPressTime_ = 0;
    } else {
        lastPressTime_ = now;
        lastPressPosition_ = pos;
    }
}

void TextMessage::desktopSelectAll() {
    // The record may not be known yet, and setLive needs it. It gets the whole message, even when
    // the bubble shows a cut one.
    attachToWindowRecord();
    if (record_) record_->setLive(inputs_.message.text().value_or(QString()), inputs_.message.msgId());
    setHasSelection(true);
    // After the press has reached the view (which collapses the selection).
    QTimer::singleShot(0, this, [this] { view_->selectAll(); });
}

void TextMessage::clearDesktopSelection() { view_->clearSelection(); }

void TextMessage::setHasSelection(bool value) {
    if (hasSelection_ == value) return;
    // Stored before renewKeepAlive, which reads it through wantsKeepAlive.
    hasSelection_ = value;
    update();
    renewKeepAlive();
}

void TextMessage::openLink(const QString& link) {
    // A link that webLink turns down gives no URL and never reaches the opener; the user sees a
    // toast instead.
    const std::optional<QUrl> url = webLink(normalizeUrl(link));
    if (!url) {
        ToastUtils::showCenterToast(this, QStringLiteral("无法打开链接"));
        return;
    }
    try {
        // Failure comes in two ways: false gives the plain toast, while a standard exception is
        // also logged and its message shown.
        const bool opened = urlOpener() ? urlOpener()(*url) : QDesktopServices::openUrl(*url);
        if (!opened) ToastUtils::showCenterToast(this, QStringLiteral("无法打开链接"));
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("打开链接失败: ") + QString::fromUtf8(e.what()));
        ToastUtils::showCenterToast(this, QStringLiteral("打开链接失败: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace velora
