/*
 * Shows a message of mixed pieces (text, pictures, video and file cards) as one text document, so
 * a single selection can run across them. buildDocument() turns the pieces into paragraphs, and
 * RichObjectHandler measures and paints the inline ones from the owner's pieces and images_. Each
 * paint of the view requests a look; lookAtView() starts the loads of pictures in view and lets go
 * of unfinished ones that left it, and loadImage() stores each new state and repaints. spans_ runs
 * parallel to the pieces and links document positions to them for looking and copying.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"

#include "core/theme/app_theme.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/async/liveness.h"
#include "platform/state/provider_container.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/text_cut.h"
#include "shared/widgets/keep_alive.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velora {

namespace {
constexpr int kObjectType = QTextFormat::UserObject + 31;
// The format of an inline object carries the index of its piece here; sizing, painting and clicks
// look up the rest by it.
constexpr int kPieceProperty = QTextFormat::UserProperty + 31;
constexpr int kFontPx = 15;
// What an inline picture or card takes from the bubble's text budget, in UTF-16 units.
constexpr qsizetype kInlineObjectUnits = 200;
constexpr qreal kRadius = 6;
constexpr int kFileCardWidth = 220;
constexpr int kFileCardHeight = 52;
const QColor kMentionBlue = QColor::fromRgba(AppTheme::accent);
const QColor kLoadingGrey(0xF5, 0xF5, 0xF5);
const QColor kFileGround(0xFA, 0xFA, 0xFA);
const QColor kDarkGreyText(0x42, 0x42, 0x42);

QTextCharFormat runFormat(int weight, const QColor& colour, double scale) {
    return bubbleTextFormat(scaledBubblePx(kFontPx, scale), weight, colour);
}

QFont pixelFont(int px) {
    QFont font;
    font.setFamilies(AppTheme::lightTheme().fontFamilies);
    font.setPixelSize(px);
    return font;
}

QString pieceText(const RichTextPiece& piece) { return piece.text.value_or(QString()); }

// What a picture is decoded for: its box in device pixels, never empty (an
// empty bound would decode the picture at its natural size).
QSize boxBound(const RichTextPiece& piece, qreal dpr) {
    // At a pixel ratio of 2 a box of 200 × 100 gives 400 × 200. A picture of 10000 × 10 has a box
    // of 200 × 0, which becomes 400 × 1.
    return (QSizeF(RichTextContent::imageSize(piece)) * dpr).toSize().expandedTo(QSize(1, 1));
}

// The middle of `image` in the shape of `bound`: what the box shows of it,
// scaled to cover the box.
QImage boxPart(const QImage& image, QSize bound) {
    // The larger of the two ratios makes the image cover the bound on both sides. An image of 400
    // × 400 for a bound of 400 × 200 has scale 1 and keeps its middle 400 × 200, from y = 100. The
    // image must not be empty, as its sides are divisors.
    const qreal scale =
        std::max(qreal(bound.width()) / image.width(), qreal(bound.height()) / image.height());
    // Rounded up so the part never falls short of the box, and held to the image's own sides,
    // which rounding could pass.
    const QSize shown(std::min(image.width(), int(std::ceil(bound.width() / scale))),
                      std::min(image.height(), int(std::ceil(bound.height() / scale))));
    if (shown == image.size()) return image;
    return image.copy(QRect(QPoint((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown));
}
}  // namespace

// Measures and draws the inline objects of one bubble from its view state.
class RichObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // The bubble is parent and owner in one, so it also frees the handler.
    explicit RichObjectHandler(RichTextContent* owner) : QObject(owner), owner_(owner) {}

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        return QSizeF(sizeOf(format.property(kPieceProperty).toInt()));
    }

    // The index must be that of a piece in the owner's list, as at() does not cope with others. A
    // type that is neither video nor file is sized as an image.
    QSize sizeOf(int index) const {
        const RichTextPiece& piece = owner_->inputs_.pieces.at(index);
        if (piece.type == QLatin1String("video")) return {200, 120};
        if (piece.type == QLatin1String("file")) return {kFileCardWidth, kFileCardHeight};
        // The same whatever the picture's load comes to: a piece coming into
        // view moves no other.
        return RichTextContent::imageSize(piece);
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override {
        const int index = format.property(kPieceProperty).toInt();
        const RichTextPiece& piece = owner_->inputs_.pieces.at(index);
        const qreal dpr = owner_->devicePixelRatioF();
        // Pen, font and clip are set for this object only; without the save and restore they would
        // carry over to what the view draws next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (piece.type == QLatin1String("video")) {
            paintLightBox(*painter, rect, kRadius);
            const QPixmap icon = messageIcon(MessageIcons::camera, QSize(32, 32), Qt::gray, dpr);
            painter->drawPixmap(QPointF(rect.center().x() - 16, rect.center().y() - 26), icon);
            painter->setFont(pixelFont(12));
            painter->setPen(Qt::gray);
            painter->drawText(QRectF(rect.left(), rect.center().y() + 10, rect.width(), 18), Qt::AlignCenter,
                              QStringLiteral("视频消息"));
        } else if (piece.type == QLatin1String("file")) {
            drawFileCard(*painter, rect, piece, dpr);
        } else {
            drawImage(*painter, rect, index, dpr);
        }
        painter->restore();
    }

private:
    void drawFileCard(QPainter& p, const QRectF& rect, const RichTextPiece& piece, qreal dpr) const {
        QPainterPath box;
        box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        p.fillPath(box, kFileGround);
        p.setPen(QPen(BubbleColors::cardBorder, 1));
        p.drawPath(box);
        const QRectF inner = rect.adjusted(12, 12, -12, -12);
        p.drawPixmap(QPointF(inner.left(), inner.center().y() - 14),
                     messageIcon(MessageIcons::file, QSize(28, 28), BubbleColors::secondaryText, dpr));
        // The text column begins 36 points to the right of the icon's left edge: 220 less 24 of
        // padding and 36 leaves 160 for the name, which is elided to that width.
        const QRectF column(inner.left() + 36, inner.top(), inner.width() - 36, inner.height());
        const QString name = piece.fileName.value_or(QString()).isEmpty() ? QStringLiteral("文件") : *piece.fileName;
        const QFont nameFont = pixelFont(13);
        p.setFont(nameFont);
        p.setPen(kDarkGreyText);
        const QString elided = QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, int(column.width()));
        // With a size the name and the size take two lines; without one the name alone is centred
        // in the height of the card.
        if (piece.fileSize) {
            p.drawText(QRectF(column.left(), column.top() - 2, column.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                       elided);
            p.setFont(pixelFont(11));
            p.setPen(BubbleColors::secondaryText);
            p.drawText(QRectF(column.left(), column.top() + 16, column.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                       RichTextContent::formatFileSize(*piece.fileSize));
        } else {
            p.drawText(column, Qt::AlignLeft | Qt::AlignVCenter, elided);
        }
    }

    void drawImage(QPainter& p, const QRectF& rect, int index, qreal dpr) const {
        // A piece that no load has touched yet has no entry and is drawn from a default state.
        const RichTextContent::ImageState state = owner_->images_.value(index);
        switch (state.shows) {
        case RichTextContent::ImageShows::Placeholder:
            paintLightBox(p, rect, kRadius);
            // No percentage is passed, so this ring shows no progress and turns with ringAngle_.
            paintProgressRing(p, QRectF(rect.center() - QPointF(12, 12), QSizeF(24, 24)), BubbleColors::secondaryText,
                              2, std::nullopt, owner_->ringAngle_);
            return;
        case RichTextContent::ImageShows::Loading: {
            QPainterPath box;
            box.addRoundedRect(rect, kRadius, kRadius);
            p.fillPath(box, kLoadingGrey);
            paintProgressRing(p, QRectF(rect.center() - QPointF(12, 12), QSizeF(24, 24)), BubbleColors::secondaryText,
                              2, state.percent, owner_->ringAngle_);
            return;
        }
        case RichTextContent::ImageShows::Broken:
            // The icon is 40 high, but the box of a wide picture can be lower: 2000 × 200 gives a
            // box of 200 × 20. Intersecting keeps whatever clip the view has already set.
            p.setClipRect(rect, Qt::IntersectClip);
            paintIconBox(p, rect, MessageIcons::brokenImage, 40, dpr, kRadius);
            return;
        case RichTextContent::ImageShows::Picture: {
            // The part the box shows (boxPart), cut to its rounded corners.
            QPainterPath clip;
            clip.addRoundedRect(rect, kRadius, kRadius);
            p.setClipPath(clip, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(rect, state.picture);
            return;
        }
        }
    }

    RichTextContent* owner_;
};

RichTextContent::RichTextContent(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), ringTimer_(new QTimer(this)) {
    initMessageIcons();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new DocumentTextView(this);
    view_->setSelectable(true);
    view_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(view_);
    // The handler is registered before buildDocument() runs, since laying out the document asks it
    // for the size of each inline object.
    objects_ = new RichObjectHandler(this);
    view_->registerObjectHandler(kObjectType, objects_);
    // Made before the event filter is installed, because eventFilter() uses looked_ without
    // checking it.
    looked_.emplace(view_, [this] { lookAtView(); });
    view_->installEventFilter(this);
    connect(view_, &DocumentTextView::selectionChanged, this, &RichTextContent::onSelectionChanged);

    ringTimer_->setInterval(50);
    connect(ringTimer_, &QTimer::timeout, this, [this] {
        // 15 degrees every 50 ms is a full turn in 24 ticks, or 1.2 seconds. The timer stops
        // itself once no ring turns, and updateImage() starts it again.
        ringAngle_ = (ringAngle_ + 15) % 360;
        if (anyRingTurning()) view_->update();
        else ringTimer_->stop();
    });

    buildDocument();
}

RichTextContent::~RichTextContent() = default;

// The longer side becomes 200 and the other follows without a limit: 800 × 400 gives 200 × 100,
// 300 × 1200 gives 50 × 200 and a square gives 200 × 200. Without usable sides the box is 200 ×
// 150. Only the declared sides count, so the layout is known before the picture is.
QSize RichTextContent::imageSize(const RichTextPiece& piece) {
    const int w = piece.imageWidth.value_or(0);
    const int h = piece.imageHeight.value_or(0);
    if (w <= 0 || h <= 0) return {200, 150};
    const double ratio = double(w) / h;
    if (ratio > 1) return {200, int(std::lround(200 / ratio))};
    return {int(std::lround(200 * ratio)), 200};
}

QString RichTextContent::formatFileSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1024LL * 1024 * 1024) return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(bytes / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

// Each piece starts a paragraph: a text run for a text (a line break in it
// starts another), one placeholder character for an image or card, nothing
// for any other piece. Where each piece drawn lands is kept in spans_.
void RichTextContent::buildDocument() {
    const ChatMessage& message = inputs_.message;
    const bool own = inputs_.isSelf;
    const QColor base = own ? QColor(Qt::white) : AppTheme::lightTheme().onSurface;
    const bool hasMentions = message.atUserList() && !message.atUserList()->isEmpty();
    const QTextCharFormat plain = runFormat(QFont::Normal, base, inputs_.textScale);
    // In an own bubble mentions keep the white of the text and can differ only by weight; in
    // others they are blue as well.
    const QTextCharFormat mention =
        runFormat(mentionWeight(message, inputs_.ownUserId), own ? QColor(Qt::white) : kMentionBlue,
                  inputs_.textScale);

    QTextDocument* doc = view_->document();
    doc->clear();
    doc->setDocumentMargin(0);
    spans_.clear();
    QTextCursor cursor(doc);
    // One edit: the document is laid out once, not after every run.
    cursor.beginEditBlock();
    // A single piece that adds neither text nor an object leaves the bubble empty; two or more
    // pieces count as content even if all are blank.
    bool addsSomething = inputs_.pieces.size() > 1;
    // A bubble lays out a bounded part of a long record: its text counts
    // unit by unit, each inline picture or card as a paragraph's worth.
    qsizetype budget = kMaxShownTextUnits;
    bool cutShown = false;
    for (int i = 0; i < inputs_.pieces.size(); ++i) {
        // The earlier pieces have used up the budget. The mark is added unless a cut text has just
        // ended in one, and since the loop stops here, spans_ can be shorter than the list of
        // pieces.
        if (budget <= 0) {
            if (!cutShown) cursor.insertText(QStringLiteral("…"), plain);
            break;
        }
        const RichTextPiece& piece = inputs_.pieces.at(i);
        QTextBlockFormat block;
        // The proportional line height is kept for text: on the paragraph of a picture it would
        // add space in proportion to the picture's height.
        if (RichClipboard::isInlineObject(piece)) {
            block.setTopMargin(4);
            block.setBottomMargin(8);
        } else {
            block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        }
        // A cleared document still has one paragraph, which the first piece takes over; inserting
        // a block for it would leave an empty line at the top.
        if (i == 0) cursor.setBlockFormat(block);
        else cursor.insertBlock(block, plain);
        --budget;  // the paragraph itself

        // The document's own positions: a text's "\r\n" takes one, and a
        // cut text ends in its mark.
        const int start = cursor.position();
        const QString whole = piece.type == QLatin1String("text") ? pieceText(piece) : QString();
        if (!whole.isEmpty()) {
            addsSomething = true;
            // After the paragraph's own unit the budget can be 0, and a text of one unit still
            // goes in whole. With 10 left, a text of 25 is cut by cutBefore(), gets the mark, and
            // the budget drops to 0.
            const bool cut = whole.size() > std::max<qsizetype>(budget, 1);
            const QString text = cut ? whole.left(cutBefore(whole, budget)) : whole;
            budget = cut ? 0 : budget - text.size();
            cutShown = cut;
            int at = 0;
            if (hasMentions) {
                // The ranges are taken from the text after cutting, so none can point past what is
                // inserted. They have to come in ascending order, as `at` only moves forward. For
                // "hi @Ann ok" and a range of 3 to 7 the runs are "hi ", "@Ann" and " ok".
                for (const auto& [from, to] : mentionRanges(text)) {
                    if (from > at) cursor.insertText(text.mid(at, from - at), plain);
                    cursor.insertText(text.mid(from, to - from), mention);
                    at = to;
                }
            }
            if (at < text.size()) cursor.insertText(text.mid(at), plain);
            if (cut) cursor.insertText(QStringLiteral("…"), plain);
        } else if (RichClipboard::isInlineObject(piece)) {
            addsSomething = true;
            budget -= kInlineObjectUnits;
            QTextCharFormat object;
            object.setObjectType(kObjectType);
            object.setProperty(kPieceProperty, i);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
        }
        // Added for every piece reached, also one that draws nothing, so an index into spans_ is
        // the index of the piece. A text "ab" followed by a picture gives {0, 2} and {3, 4};
        // position 2 is the paragraph break.
        spans_.append({start, cursor.position()});
    }
    cursor.endEditBlock();
    // An empty bubble hides its view, and the size methods below then answer zero and no height
    // for width, so it takes no room.
    empty_ = !addsSomething;
    view_->setVisible(!empty_);
    view_->documentChanged();
    updateGeometry();
}

QSize RichTextContent::sizeHint() const { return empty_ ? QSize(0, 0) : view_->sizeHint(); }
QSize RichTextContent::minimumSizeHint() const { return {0, 0}; }
bool RichTextContent::hasHeightForWidth() const { return !empty_; }
int RichTextContent::heightForWidth(int width) const { return empty_ ? 0 : view_->heightForWidth(width); }

RichTextContent::ImageShows RichTextContent::imageShows(int pieceIndex) const {
    return images_.value(pieceIndex).shows;
}

QString RichTextContent::imageSource(int pieceIndex) const { return images_.value(pieceIndex).source; }

QList<int> RichTextContent::wantedPieces() const {
    QList<int> pieces = wanted_.keys();
    // Sorted so the answer does not depend on the order in which the map gives its keys.
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

// The pieces drawn are those the document holds (spans_, up to the drawing
// limit); of those, the image pieces whose box meets the part shown are
// wanted, and asked for unless they were already.
void RichTextContent::lookAtView() {
    const QRect shown = ShownWants::shownPart(view_);
    for (int i = 0; i < spans_.size(); ++i) {
        if (inputs_.pieces.at(i).type != QLatin1String("image")) continue;
        if (!shown.isEmpty() && view_->lineRect(spans_.at(i).start).intersects(shown)) {
            // Any entry in images_ holds back a second load, be it running, finished or broken, so
            // a broken picture is not tried again at every look.
            if (!images_.contains(i)) loadImage(i);
        } else if (QObject* wanter = wanted_.take(i)) {
            delete wanter;
            images_.remove(i);
            view_->update();
        }
    }
}

// A ring with a known percentage changes only when progress arrives and needs no timer; only rings
// without one count here.
bool RichTextContent::anyRingTurning() const {
    for (const ImageState& state : images_)
        if (state.shows == ImageShows::Placeholder || (state.shows == ImageShows::Loading && !state.percent))
            return true;
    return false;
}

void RichTextContent::updateImage(int index, const ImageState& state) {
    images_.insert(index, state);
    // The timer is started only when idle, as start() on a running timer would begin its interval
    // again.
    if (anyRingTurning() && !ringTimer_->isActive()) ringTimer_->start();
    view_->update();
    Q_EMIT imagesChanged();
}

// The picture of an image piece: the file of an own message sent from this
// device, else the media cache's copy, else the network; a location that is
// none of these shows the broken-image box. The load is wanted while its
// piece is drawn in view (lookAtView); let go, it leaves the piece as the
// look left it.
QCoro::Task<> RichTextContent::loadImage(int index) {
    // Copied, as are the message and the URL, because the coroutine goes on after the call that
    // started it has returned.
    const RichTextPiece piece = inputs_.pieces.at(index);
    const QString url = piece.imageUrl.value_or(QString());
    if (url.isEmpty()) {
        // The stored default state also marks the piece as dealt with, so lookAtView() does not
        // ask for it at every look.
        updateImage(index, {});
        co_return;
    }
    const ChatMessage message = inputs_.message;
    const QSize bound = boxBound(piece, devicePixelRatioF());
    NetworkImageCache& cache = NetworkImageCache::instance();
    const CallGuard guard(this);
    // The life of this object stands for the wish to have the picture. lookAtView() deletes it
    // when the piece leaves the view, and `want` turns null for the code below.
    auto* wanter = new QObject(this);
    wanted_.insert(index, wanter);
    const QPointer<QObject> want(wanter);
    // Ends the load with a last state. The wanter goes first, so that a later look cannot take the
    // finished piece for a running one and drop its picture. The references stay valid across the
    // waits, since the locals live in the coroutine's frame. Each caller returns right after it.
    const auto settle = [&](const ImageState& state) {
        wanted_.remove(index);
        delete wanter;
        updateImage(index, state);
    };

    QStringList files;
    if (message.isFromThisDevice() && QFileInfo(url).isFile()) files.append(url);
    if (const std::optional<QString> cached =
            MediaStorageService::getImagePath(MediaKey(message.msgId(), index, url), message.timestamp()))
        files.append(*cached);
    // The candidates are tried in order, and a file that cannot be loaded passes to the next and
    // at last to the network. The state names the file being tried, which is what imageSource()
    // reports meanwhile.
    for (const QString& file : files) {
        updateImage(index, {ImageShows::Loading, {}, file, std::nullopt});
        const std::optional<QImage> picture = co_await cache.loadFile(file, bound);
        // Two different ends are checked after the wait: the bubble itself may be gone, or only
        // the wish for this picture. In both cases the coroutine leaves without touching the
        // state.
        if (!guard || !want) co_return;
        if (picture) {
            settle({ImageShows::Picture, boxPart(*picture, bound), file, std::nullopt});
            co_return;
        }
    }
    // A location that is no permitted URL is settled as broken without a request.
    if (!NetworkImageCache::isAllowedUrl(url)) {
        settle({ImageShows::Broken, {}, {}, std::nullopt});
        co_return;
    }
    updateImage(index, {ImageShows::Loading, {}, url, std::nullopt});
    // The signal comes from the cache shared by all bubbles, so reports for other URLs are
    // dropped. 512 of 2048 bytes give 25 percent; without a known total there is no percentage and
    // the ring keeps turning.
    const QMetaObject::Connection progress = connect(
        &cache, &NetworkImageCache::downloadProgress, this, [this, index, url, want](const QString& of, qint64 got, qint64 total) {
            if (of != url || !want) return;
            const std::optional<double> percent =
                total > 0 ? std::optional<double>(100.0 * double(got) / double(total)) : std::nullopt;
            updateImage(index, {ImageShows::Loading, {}, url, percent});
        });
    auto loading = cache.load(url, bound, wanter, this);
    const std::optional<QImage> picture = co_await loading;
    if (!guard) co_return;
    // Cut before the check of `want`, so that a load let go loses its connection too; otherwise
    // every return of the piece into view would leave one more behind.
    disconnect(progress);
    if (!want) co_return;
    if (picture) settle({ImageShows::Picture, boxPart(*picture, bound), url, std::nullopt});
    else settle({ImageShows::Broken, {}, {}, std::nullopt});
}

// The event must be a key event, as the cast is unchecked; both callers pass only ShortcutOverride
// and KeyPress. Repeats of a held key are ignored, so one press copies once.
bool RichTextContent::isCopyKey(const QEvent* event) const {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return view_->hasFocus() && hasSelection_ && key->key() == Qt::Key_C && !key->isAutoRepeat() &&
           (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool RichTextContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // What is drawn in view may have changed.
        looked_->request();
        break;
    case QEvent::ShortcutOverride:
        // Claims the key before any shortcut of the window sees it.
        if (isCopyKey(event)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (isCopyKey(event)) {
            copyRichTextToClipboard();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        // The event is not consumed: the view still handles the double click itself, and the
        // select-all is put off until after that.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) desktopSelectAll();
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release that ends a drag selection is no click on a picture, so nothing is opened
        // while text is selected.
        if (mouse->button() == Qt::LeftButton && !view_->hasSelectedText()) openImageAt(mouse->position().toPoint());
        break;
    }
    case QEvent::Hide:
        // Told by hideEvent, once Qt has hidden the bubble's children: the
        // look deletes some of them (the wanters).
        break;
    default:
        looked_->notice(event);
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RichTextContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    looked_->notice(event);
}

void RichTextContent::onSelectionChanged() {
    selectionStart_ = view_->selectionStart();
    selectionEnd_ = view_->selectionEnd();
    const bool has = selectionStart_ != selectionEnd_;
    // A collapsed selection ends a select-all that was never copied.
    if (!has) selectAllRequested_ = false;
    // Only the change between no selection and some selection goes on from here; a selection that
    // grows or shrinks updates the two positions alone.
    if (has == hasSelection_) return;
    hasSelection_ = has;
    // Asked for when a selection begins and given up when it ends.
    requestKeepAlive(this, has);
    update();
}

// Selects the whole bubble once the double click has reached the view (which
// collapses the selection), then puts the list back where it was.
void RichTextContent::desktopSelectAll() {
    // The nearest scroll area above the bubble is the one put back. It may be deleted before the
    // timers fire, hence the guarded pointer.
    QPointer<QScrollBar> bar;
    int offset = 0;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            bar = area->verticalScrollBar();
            offset = bar->value();
            break;
        }
    }
    QTimer::singleShot(0, this, [this, bar, offset] {
        view_->selectAll();
        // Set after selectAll(), whose change signal runs onSelectionChanged(); a collapse
        // reported on the way would clear the flag.
        selectAllRequested_ = true;
        // A second turn of the event loop lets any scrolling set off by the selection happen
        // first; only then is the old offset put back.
        if (bar) QTimer::singleShot(0, bar, [bar, offset] { bar->setValue(offset); });
    });
}

void RichTextContent::openImageAt(const QPoint& pos) {
    QTextDocument* doc = view_->document();
    // An exact hit gives -1 where there is no content under the point, so a click in the empty
    // space beside a picture does not open it.
    const int at = doc->documentLayout()->hitTest(QPointF(pos), Qt::ExactHit);
    if (at < 0) return;
    QTextCursor cursor(doc);
    cursor.setPosition(at);
    // charFormat() describes the character before the cursor, so the cursor steps over the one
    // that was hit.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (format.objectType() != kObjectType) return;
    const int index = format.property(kPieceProperty).toInt();
    const RichTextPiece& piece = inputs_.pieces.at(index);
    if (piece.type != QLatin1String("image") || piece.imageUrl.value_or(QString()).isEmpty()) return;
    // The preview works on a message, so the piece is first turned into one of its own; a piece
    // that gives none opens nothing.
    const std::optional<ChatMessage> tapped = inputs_.message.pieceMedia(index, piece);
    if (!tapped) return;
    MediaPreviewHelper::openPreview(this, inputs_.previewWithConversation, *tapped, inputs_.mediaList,
                                    inputs_.container ? inputs_.container.data() : containerFor(this),
                                    inputs_.sameKindOnly);
}

QCoro::Task<> RichTextContent::copyRichTextToClipboard() {
    // After a double click, every piece (those past the drawing limit too).
    std::optional<QList<int>> chosen;
    // `chosen` stays empty after a select-all, which stands for the whole message: spans_ ends at
    // the drawing limit and could not name the pieces beyond it.
    if (!selectAllRequested_) chosen = RichClipboard::selectedPieces(spans_, selectionStart_, selectionEnd_);
    // Cleared before the wait, so the next copy follows the selection as it is then.
    selectAllRequested_ = false;
    ChatMessage message = inputs_.message;
    message = message.copyWith({.richTextPieces = inputs_.pieces});
    const CallGuard guard(this);
    const RichClipboard::Result result = co_await RichClipboard::copy(message, this, chosen);
    // The bubble may be deleted while the copy runs; the copy's result is then dropped and no
    // signal is sent.
    if (!guard) co_return;
    Q_EMIT copied(result);
}

}  // namespace velora

#include "rich_text_content.moc"
