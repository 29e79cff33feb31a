/*
 * Lets the user turn, mirror and cut the picture, with every finished change kept as a whole
 * ImageGeometry on an undo stack. Buttons and setters work out the next geometry and hand it to
 * push(); its command calls show(), which updates the canvas and the frame. A mouse drag goes
 * round the stack while it lasts, writing geometry_ directly, and becomes one step on release.
 * Cuts are measured in the pixels of the already turned picture. start() has to come first, as it
 * supplies the picture and creates the frame item that show() and the drag code use.
 */
#include "shared/widgets/image_editor/crop_tool.h"

#include "shared/widgets/image_editor/layer_list_command.h"
#include "shared/widgets/image_editor/tool_bar.h"

#include <QButtonGroup>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velora {

namespace {
// Lower limit, in picture pixels, for the dragged width and height in resized(), before a locked
// ratio works out the height anew. setCrop() doesn't use it and accepts a side of 1.
constexpr int kMinCropSide = 16;
// How near a corner (in view pixels) a press grabs it.
constexpr qreal kGrabRadius = 18;
}  // namespace

// The cut over the turned picture: the rest dimmed, a frame with corner
// marks and thirds.
class CropFrameItem : public QGraphicsItem {
public:
    // The very high z value keeps the frame above the picture and the layers.
    CropFrameItem() { setZValue(2e9); }

    void setFrame(const QRectF& picture, const QRectF& crop) {
        // Must come before picture_ changes, because boundingRect() is derived from it and the
        // scene needs to drop the old area from its index first.
        prepareGeometryChange();
        picture_ = picture;
        crop_ = crop;
        update();
    }

    // The margin leaves room for the pens, which reach past the picture when the cut touches its
    // edge. They are cosmetic, so the further the view is zoomed out, the more scene units they
    // cover.
    QRectF boundingRect() const override { return picture_.adjusted(-40, -40, 40, 40); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QPainterPath outside;
        outside.addRect(picture_);
        QPainterPath inside;
        inside.addRect(crop_);
        painter->fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));
        QPen thin(QColor(255, 255, 255, 110), 1);
        thin.setCosmetic(true);
        painter->setPen(thin);
        for (int i = 1; i < 3; ++i) {
            const qreal x = crop_.left() + crop_.width() * i / 3;
            const qreal y = crop_.top() + crop_.height() * i / 3;
            painter->drawLine(QPointF(x, crop_.top()), QPointF(x, crop_.bottom()));
            painter->drawLine(QPointF(crop_.left(), y), QPointF(crop_.right(), y));
        }
        QPen border(Qt::white, 2);
        border.setCosmetic(true);
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(crop_);
        // Corner marks of a fixed on-screen length.
        const qreal scale = painter->transform().m11() != 0 ? std::abs(painter->transform().m11()) : 1;
        // At a view scale of 0.5 the mark is 20 / 0.5 = 40 scene units, again 20 pixels on screen.
        // Half the cut's side is the cap, so the marks of two neighbouring corners meet at most
        // and never overlap.
        const qreal mark = std::min({20 / scale, crop_.width() / 2, crop_.height() / 2});
        QPen corner(Qt::white, 5);
        corner.setCosmetic(true);
        painter->setPen(corner);
        const QPointF corners[] = {crop_.topLeft(), crop_.topRight(), crop_.bottomLeft(), crop_.bottomRight()};
        for (const QPointF& c : corners) {
            // The sign makes both strokes run inwards from their corner along the frame.
            const qreal dx = c.x() == crop_.left() ? mark : -mark;
            const qreal dy = c.y() == crop_.top() ? mark : -mark;
            painter->drawLine(c, c + QPointF(dx, 0));
            painter->drawLine(c, c + QPointF(0, dy));
        }
    }

private:
    QRectF picture_;
    QRectF crop_;
};

CropTool::CropTool(EditorCanvas* canvas, QObject* parent) : QObject(parent), canvas_(canvas) {
    undo_.setUndoLimit(1000);
    buildTopBar();
    buildPanel();
}

CropTool::~CropTool() {
    // Emptied while the bar that was given this stack still exists.
    undo_.clear();
    // The scene owns the frame; it may have gone with the canvas already.
    if (frameScene_) delete frame_;
    delete topBar_.data();
    delete panel_.data();
}

void CropTool::buildTopBar() {
    const ToolTopBar top =
        buildToolTopBar(QStringLiteral("crop"), QStringLiteral("裁剪/旋转"), QStringLiteral("取消"), &undo_);
    topBar_ = top.bar;
    connect(top.close, &QPushButton::clicked, this, &CropTool::closeRequested);
    connect(top.done, &QPushButton::clicked, this, [this] { Q_EMIT finished(geometry_); });
}

void CropTool::buildPanel() {
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("cropPanel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(4);

    ratioRow_ = new QWidget(panel_);
    ratioRow_->setObjectName(QStringLiteral("cropRatios"));
    auto* ratios = new QHBoxLayout(ratioRow_);
    ratios->setContentsMargins(0, 0, 0, 0);
    ratioButtons_ = new QButtonGroup(this);
    const QList<CropRatio>& list = cropRatios();
    for (int i = 0; i < list.size(); ++i) {
        auto* button = new QToolButton(ratioRow_);
        button->setText(list[i].label);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The id is the place in cropRatios(), which setRatio() takes as it is. Place 0 is the
        // choice that start(), rotate() and reset() return to.
        ratioButtons_->addButton(button, i);
        ratios->addWidget(button);
    }
    ratios->addStretch();
    auto* back = editorButton(QStringLiteral("返回"), QStringLiteral("cropRatiosBack"), ratioRow_);
    ratios->addWidget(back);
    ratioRow_->hide();
    column->addWidget(ratioRow_);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* rotate = editorButton(QStringLiteral("旋转"), QStringLiteral("cropRotate"), panel_);
    auto* flip = editorButton(QStringLiteral("翻转"), QStringLiteral("cropFlip"), panel_);
    auto* ratio = editorButton(QStringLiteral("比例"), QStringLiteral("cropRatio"), panel_);
    auto* reset = editorButton(QStringLiteral("重置"), QStringLiteral("cropReset"), panel_);
    for (QPushButton* b : {rotate, flip, ratio, reset}) actions->addWidget(b);
    // The same actions in a menu, for a window too narrow for the row.
    auto* more = new QToolButton(panel_);
    more->setObjectName(QStringLiteral("cropMore"));
    more->setText(QStringLiteral("更多"));
    more->setFocusPolicy(Qt::NoFocus);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("旋转"), this, &CropTool::rotate);
    menu->addAction(QStringLiteral("翻转"), this, &CropTool::flip);
    menu->addAction(QStringLiteral("比例"), ratioRow_, &QWidget::show);
    menu->addAction(QStringLiteral("重置"), this, &CropTool::reset);
    more->setMenu(menu);
    actions->addWidget(more);
    actions->addStretch();
    column->addLayout(actions);

    connect(rotate, &QPushButton::clicked, this, &CropTool::rotate);
    connect(flip, &QPushButton::clicked, this, &CropTool::flip);
    connect(reset, &QPushButton::clicked, this, &CropTool::reset);
    connect(ratio, &QPushButton::clicked, ratioRow_, [this] { ratioRow_->setVisible(!ratioRow_->isVisible()); });
    connect(back, &QPushButton::clicked, ratioRow_, &QWidget::hide);
    connect(ratioButtons_, &QButtonGroup::idClicked, this, &CropTool::setRatio);
}

// Opens on a geometry that may already be turned and cut. The layers belong to that geometry, so
// it is kept as startGeometry_ to carry them over to any later orientation.
void CropTool::start(const QImage& picture, const ImageGeometry& geometry, const QList<PaintLayer>& layers) {
    picture_ = picture;
    startGeometry_ = geometry;
    startLayers_ = layers;
    geometry_ = geometry;
    // Forces the coming show() to load picture and layers even if the orientation equals the one
    // left from the last opening.
    showing_ = false;
    ratio_ = 0;
    // Checking a button in code doesn't emit idClicked, so this doesn't run setRatio() and adds no
    // step.
    ratioButtons_->button(0)->setChecked(true);
    ratioRow_->hide();
    undo_.clear();
    // The item is created once and merely hidden by stop(), so later openings use it again.
    if (!frame_) {
        frame_ = new CropFrameItem;
        canvas_->scene()->addItem(frame_);
        frameScene_ = canvas_->scene();
    }
    frame_->show();
    canvas_->setTool(this);
    show(geometry_);
}

// geometry_ survives, but the picture and layers are released, so the size and cut queries mean
// nothing until the next start().
void CropTool::stop() {
    drag_ = Drag::none;
    canvas_->setTool(nullptr);
    if (frame_) frame_->hide();
    undo_.clear();
    picture_ = {};
    startLayers_.clear();
}

QSize CropTool::orientedPictureSize() const { return orientedSize(geometry_, picture_.size()); }

QRect CropTool::crop() const { return cropRect(geometry_, picture_.size()); }

// Applies a geometry without touching the history; undo commands are given this as their callback.
// The cut is blanked before comparing, so a step that changes only the cut moves the frame and
// leaves image, layers and zoom alone.
void CropTool::show(const ImageGeometry& geometry) {
    geometry_ = geometry;
    ImageGeometry orientation = geometry;
    orientation.crop = {};
    if (!showing_ || !(orientation == shownOrientation_)) {
        showing_ = true;
        shownOrientation_ = orientation;
        canvas_->replaceImage(applyGeometry(picture_, orientation));
        canvas_->setLayers(
            transformLayers(startLayers_, geometryChange(startGeometry_, orientation, picture_.size())));
        canvas_->fitToView();
    }
    frame_->setFrame(QRectF(QPointF(0, 0), QSizeF(orientedPictureSize())), QRectF(crop()));
}

// geometry_ must still hold the old state here, as it becomes the value undo returns to.
// QUndoStack::push() runs the command at once, so callers don't call show() themselves. An equal
// geometry adds no step.
void CropTool::push(const ImageGeometry& next, const QString& text) {
    if (next == geometry_) return;
    QPointer<CropTool> self(this);
    auto show = [self](const ImageGeometry& g) {
        if (self) self->show(g);
    };
    undo_.push(new SnapshotCommand<ImageGeometry>(show, geometry_, next, text));
}

void CropTool::rotate() {
    // A fixed ratio would now stand on its side: the cut turns with the
    // picture and stays free.
    ratio_ = 0;
    ratioButtons_->button(0)->setChecked(true);
    push(rotatedClockwise(geometry_, picture_.size()), QStringLiteral("旋转"));
}

// Mirroring keeps width and height, so unlike rotate() the chosen ratio can stay.
void CropTool::flip() { push(flippedHorizontally(geometry_, picture_.size()), QStringLiteral("翻转")); }

// Drops turn, mirroring and cut together, as a step that can itself be undone.
void CropTool::reset() {
    ratio_ = 0;
    ratioButtons_->button(0)->setChecked(true);
    push(ImageGeometry(), QStringLiteral("重置"));
}

// Width divided by height, or empty when the cut's shape is free. The picture's own ratio is taken
// as it now stands: a 1600 x 900 picture turned once gives 900 / 1600 = 0.5625.
std::optional<qreal> CropTool::lockedRatio() const {
    const CropRatio& choice = cropRatios()[ratio_];
    if (choice.imageOwn) {
        const QSize size = orientedPictureSize();
        return qreal(size.width()) / size.height();
    }
    return choice.ratio;
}

void CropTool::setRatio(int index) {
    if (index < 0 || index >= cropRatios().size()) return;
    ratio_ = index;
    ratioButtons_->button(index)->setChecked(true);
    // A fixed ratio replaces the present cut by one worked out from the whole turned picture; the
    // free choice leaves the cut as it is.
    if (const std::optional<qreal> r = lockedRatio())
        push(withCrop(geometry_, picture_.size(), centredCrop(orientedPictureSize(), *r)), QStringLiteral("比例"));
}

void CropTool::setCrop(const QRect& rect) {
    // A rectangle given with swapped corners is put right before it is clipped to the picture.
    QRect next = rect.normalized() & QRect(QPoint(0, 0), orientedPictureSize());
    if (const std::optional<qreal> r = lockedRatio()) {
        // The fit is made inside a rectangle of next's size with its origin at 0,0, so it has to
        // be moved to where next begins.
        const QRect fitted = centredCrop(next.size(), *r);
        next = fitted.translated(next.topLeft());
    }
    if (next.width() < 1 || next.height() < 1) return;
    push(withCrop(geometry_, picture_.size(), next), QStringLiteral("裁剪"));
}

// Decides what the drag will do and remembers where it began; moved() and resized() reckon from
// that start. A press neither near a corner nor inside the cut leaves Drag::none, and then moving
// and releasing do nothing.
void CropTool::pressed(QPointF point) {
    const QRect rect = crop();
    // Turns view pixels into picture units: at zoom 0.5 the reach is 18 / 0.5 = 36. The floor of
    // 0.01 keeps a zoom of zero from dividing.
    const qreal grab = kGrabRadius / std::max<qreal>(canvas_->zoom(), 0.01);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 to reach the true
    // outer edge.
    const std::pair<Drag, QPointF> corners[] = {{Drag::topLeft, rect.topLeft()},
                                                {Drag::topRight, QPointF(rect.right() + 1, rect.top())},
                                                {Drag::bottomLeft, QPointF(rect.left(), rect.bottom() + 1)},
                                                {Drag::bottomRight, QPointF(rect.right() + 1, rect.bottom() + 1)}};
    drag_ = Drag::none;
    // The loop doesn't stop at a hit, so on a small cut with several corners in reach the last one
    // listed wins. Corners also go before moving.
    for (const auto& [corner, at] : corners)
        if (QLineF(at, point).length() <= grab) drag_ = corner;
    if (drag_ == Drag::none && QRectF(rect).contains(point)) drag_ = Drag::move;
    dragFrom_ = point;
    dragStart_ = rect;
}

// Works out the cut for a dragged corner with the opposite corner as fixed anchor. It starts from
// dragStart_, not from the last mouse position, so errors don't add up. Pulling past the anchor
// doesn't turn the cut over, since the clamp holds both sides at the minimum.
QRect CropTool::resized(Drag corner, QPointF point) const {
    const QRectF bounds(QPointF(0, 0), QSizeF(orientedPictureSize()));
    const QRectF start(dragStart_);
    const bool left = corner == Drag::topLeft || corner == Drag::bottomLeft;
    const bool top = corner == Drag::topLeft || corner == Drag::topRight;
    const QPointF anchor(left ? start.right() : start.left(), top ? start.bottom() : start.top());
    const qreal roomX = left ? anchor.x() - bounds.left() : bounds.right() - anchor.x();
    const qreal roomY = top ? anchor.y() - bounds.top() : bounds.bottom() - anchor.y();
    qreal w = std::clamp(left ? anchor.x() - point.x() : point.x() - anchor.x(), qreal(kMinCropSide), roomX);
    qreal h = std::clamp(top ? anchor.y() - point.y() : point.y() - anchor.y(), qreal(kMinCropSide), roomY);
    // With a ratio the width leads, and the height takes over if it runs out of room. At ratio 1
    // with the anchor at 0,0 in a 400 x 300 picture, a width of 350 wants a height of 350; that
    // exceeds 300, so both become 300.
    if (const std::optional<qreal> r = lockedRatio()) {
        h = w / *r;
        if (h > roomY) {
            h = roomY;
            w = h * *r;
        }
    }
    const QPointF corner2(left ? anchor.x() - w : anchor.x() + w, top ? anchor.y() - h : anchor.y() + h);
    return QRectF(anchor, corner2).normalized().toRect();
}

void CropTool::moved(QPointF point) {
    if (drag_ == Drag::none) return;
    QRect next;
    if (drag_ == Drag::move) {
        const QSize size = orientedPictureSize();
        const QPointF delta = point - dragFrom_;
        // Keeps the whole cut inside without changing its size: in a picture 400 wide, a cut 150
        // wide that began at 200 and is dragged by 100 would go to 300, but stops at 400 - 150 =
        // 250.
        const int x = std::clamp(dragStart_.left() + int(std::lround(delta.x())), 0, size.width() - dragStart_.width());
        const int y = std::clamp(dragStart_.top() + int(std::lround(delta.y())), 0, size.height() - dragStart_.height());
        next = QRect(QPoint(x, y), dragStart_.size());
    } else {
        next = resized(drag_, point);
    }
    // Only the frame follows the drag; the release makes the step.
    frame_->setFrame(QRectF(QPointF(0, 0), QSizeF(orientedPictureSize())), QRectF(next));
    // Written past the history, so crop() already gives the dragged cut while the button is down.
    // released() puts this right before it makes the step.
    geometry_ = withCrop(geometry_, picture_.size(), next);
}

void CropTool::released(QPointF point) {
    if (drag_ == Drag::none) return;
    // Takes in the final position, and has to run before drag_ is cleared because moved() ignores
    // Drag::none.
    moved(point);
    drag_ = Drag::none;
    const ImageGeometry dragged = geometry_;
    ImageGeometry before = geometry_;
    // A cut that covered the whole picture is put back as an empty one, the form that show() uses
    // for no cut.
    before.crop = dragStart_ == QRect(QPoint(0, 0), orientedPictureSize()) ? QRect() : dragStart_;
    // Going back to the state before the drag lets push() see a difference and gives undo the
    // right value to return to, so the whole drag is one step.
    geometry_ = before;
    push(dragged, QStringLiteral("裁剪"));
}

}  // namespace velora
