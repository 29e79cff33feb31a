/*
 * Lets a text be typed straight onto the canvas and turns it into a layer. startNew() and
 * startEditing() both go through begin(), which keeps a snapshot of the canvas's layers, takes
 * over as its tool and puts an editable item into the scene. While the tool is open the words live
 * in the item and their look in style_; content() joins the two and setContent() splits them
 * again, so each panel control changes a copy and hands it back. finish() builds the new layer
 * list from the snapshot, lets stop() restore the canvas, and only then emits both lists.
 */
#include "shared/widgets/image_editor/text_tool.h"

#include "shared/widgets/image_editor/tool_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

constexpr int kMinTextSize = 12;
constexpr int kMaxTextSize = 240;
const QString kHint = QStringLiteral("输入文字");  // shown while the text is empty

// Tests single flags, so an alignment with neither the centre nor the right flag reads as left.
QString alignmentLabel(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter) return QStringLiteral("对齐：居中");
    if (alignment & Qt::AlignRight) return QStringLiteral("对齐：右");
    return QStringLiteral("对齐：左");
}

QString backgroundLabel(TextBackground background) {
    switch (background) {
    case TextBackground::none: return QStringLiteral("背景模式：无");
    case TextBackground::box: return QStringLiteral("背景模式：底框");
    case TextBackground::inverted: return QStringLiteral("背景模式：反色");
    }
    return {};
}

}  // namespace

// The text being typed, in the look it will have as a layer: its background
// under the letters, the hint while it is empty.
class TextEditItem : public QGraphicsTextItem {
public:
    TextEditItem() {
        setTextInteractionFlags(Qt::TextEditorInteraction);
        setZValue(1e9);
        // Typing changes the width of the widest line, so the layout is redone after each change
        // of the document.
        QObject::connect(document(), &QTextDocument::contentsChanged, document(), [this] { relayout(); });
    }

    void setLook(const TextContent& look) {
        look_ = look;
        setFont(textFont(look));
        setDefaultTextColor(textInk(look));
        // The margin equals the background's padding, so the letters start inside the box and not
        // on its edge.
        document()->setDocumentMargin(textPadding(look));
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(look.alignment & Qt::AlignHorizontal_Mask);
        // Lines break only where the user breaks them; the box grows sideways instead.
        option.setWrapMode(QTextOption::NoWrap);
        document()->setDefaultTextOption(option);
        relayout();
    }

    // The text as typed, without any formatting a paste may have brought.
    QString plainText() const { return toPlainText(); }

    // The united rectangle covers the background and the hint, which can be larger than the still
    // empty document. Painting outside it would leave traces on the canvas.
    QRectF boundingRect() const override { return box().united(QGraphicsTextItem::boundingRect()); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        // The background goes first, since the hint and the typed letters are drawn over it.
        paintTextBackground(*painter, look_, box());
        if (document()->isEmpty()) {
            painter->save();
            painter->setFont(textFont(look_));
            QColor hint = textInk(look_);
            hint.setAlphaF(0.5);
            painter->setPen(hint);
            const qreal pad = textPadding(look_);
            painter->drawText(box().adjusted(pad, pad, -pad, -pad),
                              int((look_.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop),
                              kHint);
            painter->restore();
        }
        QGraphicsTextItem::paint(painter, option, widget);
    }

private:
    // The box fits the typed text, or the hint while nothing is typed.
    QRectF box() const { return textBox(shownLook()); }
    TextContent shownLook() const {
        TextContent typed = look_;
        typed.text = toPlainText();
        // Measuring the hint in place of an empty text keeps the box wide enough for it.
        if (typed.text.isEmpty()) typed.text = kHint;
        return typed;
    }

    // Alignment needs a width: the widest line's.
    void relayout() {
        // Setting the width below may report a change of the document, which would lead back here;
        // the flag ends such a nested call.
        if (relayouting_) return;
        relayouting_ = true;
        prepareGeometryChange();
        // Drops the old width first, so a line that has become shorter is not laid out in the
        // earlier, wider box.
        setTextWidth(-1);
        setTextWidth(box().width());
        relayouting_ = false;
        update();
    }

    TextContent look_;
    bool relayouting_ = false;
};

TextTool::TextTool(EditorCanvas* canvas, QObject* parent) : QObject(parent), canvas_(canvas) {
    // Index 6 of the palette is white, which is also the fallback should the list be shorter.
    style_.color = editorPaletteColors().value(6, Qt::white);
    buildTopBar();
    buildPanel();
    syncControls();
}

TextTool::~TextTool() {
    // A deleted scene has already deleted the item with it, so the item is deleted here only while
    // scene_ is still set. After stop() item_ is null and the delete does nothing.
    if (scene_) delete item_;
    delete topBar_;
    delete panel_;
}

void TextTool::buildTopBar() {
    // No history is passed, so this bar has no undo and redo buttons.
    const ToolTopBar top = buildToolTopBar(QStringLiteral("text"), QStringLiteral("文字"), QStringLiteral("返回"), nullptr);
    topBar_ = top.bar;
    connect(top.close, &QPushButton::clicked, this, &TextTool::closeRequested);
    connect(top.done, &QPushButton::clicked, this, &TextTool::finish);
}

void TextTool::buildPanel() {
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("textPanel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(12, 6, 12, 10);

    // "更多" shows the size.
    morePanel_ = new QWidget(panel_);
    morePanel_->setObjectName(QStringLiteral("textMore"));
    auto* sizeRow = new QHBoxLayout(morePanel_);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->addWidget(new QLabel(QStringLiteral("字号"), morePanel_));
    sizeSlider_ = new QSlider(Qt::Horizontal, morePanel_);
    sizeSlider_->setObjectName(QStringLiteral("textSize"));
    sizeSlider_->setRange(kMinTextSize, kMaxTextSize);
    // The slider takes no focus, so the keyboard stays with the text being typed.
    sizeSlider_->setFocusPolicy(Qt::NoFocus);
    sizeRow->addWidget(sizeSlider_, 1);
    morePanel_->hide();
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int size) {
        // syncControls() moves the slider too; without this check that would call setContent()
        // again from inside itself.
        if (syncing_) return;
        // content() includes the words typed so far. Starting from style_ alone would wipe them,
        // as its text is kept empty.
        TextContent next = content();
        next.pixelSize = size;
        setContent(next);
    });

    auto* row = new QHBoxLayout;
    alignButton_ = editorButton(QStringLiteral("对齐"), QStringLiteral("textAlign"), panel_);
    backgroundButton_ = editorButton(QStringLiteral("背景模式"), QStringLiteral("textBackground"), panel_);
    row->addWidget(alignButton_);
    row->addWidget(backgroundButton_);
    row->addStretch();
    swatches_ = new QButtonGroup(panel_);
    swatches_->setExclusive(true);
    for (const QColor& color : editorPaletteColors()) {
        QToolButton* swatch = colourSwatch(color, panel_);
        swatch->setProperty("colour", color);
        swatches_->addButton(swatch);
        row->addWidget(swatch);
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            TextContent next = content();
            next.color = color;
            setContent(next);
        });
    }
    row->addStretch();
    auto* more = editorButton(QStringLiteral("更多"), QStringLiteral("textMoreButton"), panel_);
    row->addWidget(more);
    column->addWidget(morePanel_);
    column->addLayout(row);

    connect(more, &QPushButton::clicked, this, [this] { morePanel_->setVisible(!morePanel_->isVisible()); });
    connect(alignButton_, &QAbstractButton::clicked, this, [this] {
        TextContent next = content();
        const Qt::Alignment h = next.alignment & Qt::AlignHorizontal_Mask;
        // Each click goes one step round: centre, right, left, then centre again.
        next.alignment = h & Qt::AlignHCenter ? Qt::AlignRight : h & Qt::AlignRight ? Qt::AlignLeft : Qt::AlignHCenter;
        setContent(next);
    });
    connect(backgroundButton_, &QAbstractButton::clicked, this, [this] {
        TextContent next = content();
        // Steps from none to box to inverted and back to none.
        next.background = next.background == TextBackground::none  ? TextBackground::box
                          : next.background == TextBackground::box ? TextBackground::inverted
                                                                   : TextBackground::none;
        setContent(next);
    });
}

void TextTool::syncControls() {
    syncing_ = true;
    sizeSlider_->setValue(style_.pixelSize);
    alignButton_->setToolTip(alignmentLabel(style_.alignment));
    backgroundButton_->setToolTip(backgroundLabel(style_.background));
    // setChecked() does not emit clicked, so the swatches need no syncing_ check in their
    // handlers.
    for (QAbstractButton* swatch : swatches_->buttons())
        swatch->setChecked(swatch->property("colour").value<QColor>() == style_.color);
    syncing_ = false;
}

// Without an open item the text is empty, since setContent() clears it in style_.
TextContent TextTool::content() const {
    TextContent typed = style_;
    if (item_) typed.text = item_->plainText();
    return typed;
}

// Takes a whole content, look and words, and brings the item and the panel in line with it. The
// size is held to 12..240, so 300 becomes 240.
void TextTool::setContent(const TextContent& content) {
    style_ = content;
    style_.pixelSize = std::clamp(content.pixelSize, kMinTextSize, kMaxTextSize);
    style_.text.clear();
    if (item_) {
        // style_ is already the new one here, because setPlainText() triggers recentre(), which
        // measures with it. An unchanged text is not set again, as that would throw away the
        // cursor position and the typing history.
        if (item_->plainText() != content.text) item_->setPlainText(content.text);
        item_->setLook(style_);
        recentre();
    }
    syncControls();
}

void TextTool::recentre() {
    // An edited layer keeps the placement it came with; a plain translation here would overwrite
    // any rotation or scale in it.
    if (!item_ || editingId_) return;
    const QPointF middle = textBox(content()).center();
    // With centre_ at (300, 200) and the middle of the box at (60, 20), the item moves by (240,
    // 180), which puts that middle back on (300, 200).
    item_->setTransform(QTransform::fromTranslate(centre_.x() - middle.x(), centre_.y() - middle.y()));
}

QGraphicsTextItem* TextTool::editItem() const { return item_; }

// Clears editingId_ first, because begin() and recentre() take a set id to mean that an existing
// layer is being rewritten.
void TextTool::startNew(QPointF centre) {
    editingId_.reset();
    centre_ = centre;
    TextContent fresh = style_;
    fresh.text.clear();
    const QRectF box = textBox(fresh);
    // This placement is provisional: setContent() inside begin() centres the item again from its
    // measured box.
    begin(fresh, QTransform::fromTranslate(centre.x() - box.width() / 2, centre.y() - box.height() / 2));
}

void TextTool::startEditing(const PaintLayer& editing) {
    editingId_ = editing.id;
    begin(editing.content, editing.placement);
}

// Opens a session and expects none to be open, since item_ and the snapshot are simply replaced.
// The snapshot is taken before anything on the canvas changes, as stop() restores from it.
void TextTool::begin(const TextContent& content, const QTransform& placement) {
    startLayers_ = canvas_->layers();
    active_ = true;
    canvas_->setTool(this);
    // The stored layer is hidden while its text is edited, or it would show beneath the item.
    if (editingId_) canvas_->setHiddenLayer(*editingId_);
    item_ = new TextEditItem;
    item_->setTransform(placement);
    scene_ = canvas_->scene();
    scene_->addItem(item_);
    connect(item_->document(), &QTextDocument::contentsChanged, this, &TextTool::recentre);
    setContent(content);
    // Keys reach the item only if it has the scene's focus and the canvas has the window's, so
    // both are set.
    item_->setFocus();
    QTextCursor cursor = item_->textCursor();
    cursor.movePosition(QTextCursor::End);
    item_->setTextCursor(cursor);
    canvas_->setFocus();
}

void TextTool::pressed(QPointF point) {
    // A click on the text places the cursor there; anywhere else keeps typing.
    if (!item_) return;
    item_->setFocus();
    if (item_->sceneBoundingRect().contains(point)) {
        // The hit test works in the document's own coordinates, so a moved or rotated text needs
        // the point mapped back first.
        const QPointF local = item_->mapFromScene(point);
        // The fuzzy test takes the nearest cursor position, so a click on the padding still places
        // the cursor.
        const int position = item_->document()->documentLayout()->hitTest(local, Qt::FuzzyHit);
        if (position >= 0) {
            QTextCursor cursor = item_->textCursor();
            cursor.setPosition(position);
            item_->setTextCursor(cursor);
        }
    }
}

// Copies the text and the snapshot before stop(), which deletes the item and clears the list.
// Whitespace alone counts as empty: a new text of three spaces adds no layer, and finished() then
// carries two equal lists.
void TextTool::finish() {
    if (!active_) return;
    const TextContent typed = content();
    const QList<PaintLayer> before = startLayers_;
    QList<PaintLayer> after = before;
    const bool empty = typed.text.trimmed().isEmpty();
    if (editingId_) {
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after[i].id != *editingId_) continue;
            // A text emptied out is gone.
            if (empty) after.removeAt(i);
            else after[i].content = typed;
            // Ids are matched once; leaving the loop also avoids going on with an index that
            // removeAt() has shifted.
            break;
        }
    } else if (!empty) {
        after.append(textLayerAt(typed, centre_));
    }
    // The canvas is handed back before the signal, otherwise restoring the old layers would undo
    // what a receiver has just set.
    stop();
    Q_EMIT finished(before, after);
}

// Does nothing when no session is open, so it can be called again after finish().
void TextTool::stop() {
    if (!active_) return;
    active_ = false;
    delete item_;
    item_ = nullptr;
    canvas_->setHiddenLayer(0);
    canvas_->setLayers(startLayers_);
    // Another tool may have taken the canvas meanwhile; it is left in place.
    if (canvas_->tool() == this) canvas_->setTool(nullptr);
    startLayers_.clear();
    editingId_.reset();
}

}  // namespace velora
