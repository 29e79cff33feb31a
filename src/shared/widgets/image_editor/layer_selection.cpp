/*
 * Lets the user pick a layer on the canvas and move, turn, scale, reorder, copy, edit or delete
 * it. The selection is held as an id and looked up in the canvas's current list, since that list
 * can change underneath it. A press on a layer starts a move and the rotate handle starts a turn;
 * both then run through moved and released. Finished changes go through commit, which updates the
 * canvas and emits the lists before and after. The frame, handles and floating bar are placed by
 * follow, on selection and on canvas signals.
 */
#include "shared/widgets/image_editor/layer_selection.h"

#include "shared/widgets/image_editor/tool_bar.h"

#include <QEvent>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLineF>
#include <QMouseEvent>
#include <QPen>
#include <QPolygon>
#include <QPushButton>
#include <QToolButton>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

qsizetype indexOf(const QList<PaintLayer>& layers, quint64 id) {
    for (qsizetype i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return i;
    return -1;
}

constexpr int kHandleSize = 26;
// Room between the frame and the floating bar.
constexpr int kBarGap = 10;

}  // namespace

// List order is paint order, with the last layer on top. For [A, B, C], sending A to the front
// gives [B, C, A]; a step past either end is clamped and leaves the order as it was.
QList<PaintLayer> reorderLayer(const QList<PaintLayer>& layers, quint64 id, LayerOrder order) {
    const qsizetype from = indexOf(layers, id);
    if (from < 0) return layers;
    const qsizetype last = layers.size() - 1;
    qsizetype to = from;
    switch (order) {
    case LayerOrder::forward: to = std::min(from + 1, last); break;
    case LayerOrder::backward: to = std::max<qsizetype>(from - 1, 0); break;
    case LayerOrder::front: to = last; break;
    case LayerOrder::back: to = 0; break;
    }
    QList<PaintLayer> result = layers;
    result.move(from, to);
    return result;
}

// The copy goes in directly above its original and gets a fresh id, since layers are found by id.
// `copyId` is cleared first, so 0 tells the caller that `id` was not in the list.
QList<PaintLayer> duplicateLayer(const QList<PaintLayer>& layers, quint64 id, QPointF offset, quint64* copyId) {
    if (copyId) *copyId = 0;
    const qsizetype at = indexOf(layers, id);
    if (at < 0) return layers;
    PaintLayer copy = transformedLayer(layers[at], QTransform::fromTranslate(offset.x(), offset.y()));
    copy.id = nextPaintLayerId();
    if (copyId) *copyId = copy.id;
    QList<PaintLayer> result = layers;
    result.insert(at + 1, copy);
    return result;
}

QList<PaintLayer> transformLayer(const QList<PaintLayer>& layers, quint64 id, const QTransform& transform) {
    QList<PaintLayer> result = layers;
    const qsizetype at = indexOf(layers, id);
    if (at >= 0) result[at] = transformedLayer(layers[at], transform);
    return result;
}

LayerSelection::LayerSelection(EditorCanvas* canvas, QObject* parent) : QObject(parent), canvas_(canvas) {
    frame_ = new QGraphicsPolygonItem;
    QPen pen(QColor(0xA9, 0xC7, 0xFF), 1.5, Qt::DashLine);
    pen.setCosmetic(true);
    frame_->setPen(pen);
    frame_->setZValue(1e8);
    frame_->hide();
    scene_ = canvas_->scene();
    // The scene now owns the frame. The handles and bar are children of the viewport instead, so
    // zoom does not scale them.
    scene_->addItem(frame_);

    QWidget* viewport = canvas_->viewport();
    removeHandle_ = handle(QStringLiteral("✕"), QStringLiteral("删除"), QStringLiteral("layerHandleRemove"));
    editHandle_ = handle(QStringLiteral("✎"), QStringLiteral("编辑"), QStringLiteral("layerHandleEdit"));
    rotateHandle_ = handle(QStringLiteral("⟳"), QStringLiteral("旋转和缩放"), QStringLiteral("layerHandleRotate"));
    connect(removeHandle_, &QToolButton::clicked, this, &LayerSelection::removeSelected);
    connect(editHandle_, &QToolButton::clicked, this, &LayerSelection::editSelected);
    rotateHandle_->installEventFilter(this);

    toolBar_ = new QWidget(viewport);
    toolBar_->setObjectName(QStringLiteral("layerToolBar"));
    toolBar_->setAttribute(Qt::WA_StyledBackground, true);
    toolBar_->setStyleSheet(QStringLiteral("QWidget#layerToolBar{background:rgba(29,32,38,0.92);border-radius:18px;}"
                                           "QPushButton{padding:4px 8px;}"));
    auto* row = new QHBoxLayout(toolBar_);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(0);
    const std::tuple<QString, QString, std::function<void()>> actions[] = {
        {QStringLiteral("编辑"), QStringLiteral("layerEdit"), [this] { editSelected(); }},
        {QStringLiteral("前移"), QStringLiteral("layerForward"), [this] { reorderSelected(LayerOrder::forward); }},
        {QStringLiteral("后移"), QStringLiteral("layerBackward"), [this] { reorderSelected(LayerOrder::backward); }},
        {QStringLiteral("移到最前"), QStringLiteral("layerToFront"), [this] { reorderSelected(LayerOrder::front); }},
        {QStringLiteral("移到最后"), QStringLiteral("layerToBack"), [this] { reorderSelected(LayerOrder::back); }},
        {QStringLiteral("复制"), QStringLiteral("layerDuplicate"), [this] { duplicateSelected(); }},
        {QStringLiteral("删除"), QStringLiteral("layerRemove"), [this] { removeSelected(); }},
    };
    for (const auto& [text, name, action] : actions) {
        QPushButton* button = editorButton(text, name, toolBar_);
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, action);
    }
    toolBar_->hide();

    connect(canvas_, &EditorCanvas::layersChanged, this, &LayerSelection::follow);
    connect(canvas_, &EditorCanvas::viewChanged, this, &LayerSelection::follow);
}

LayerSelection::~LayerSelection() {
    // A scene deletes its own items, so the frame is deleted here just while `scene_` is still
    // set.
    if (scene_) delete frame_;
}

QToolButton* LayerSelection::handle(const QString& glyph, const QString& label, const QString& name) {
    auto* button = new QToolButton(canvas_->viewport());
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFixedSize(kHandleSize, kHandleSize);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton{background:#a9c7ff;color:#09305f;border-radius:13px;"
                                         "padding:0;font-weight:bold;}"));
    button->hide();
    return button;
}

std::optional<PaintLayer> LayerSelection::selectedLayer() const {
    if (!selected_) return std::nullopt;
    const QList<PaintLayer>& layers = canvas_->layers();
    const qsizetype at = indexOf(layers, *selected_);
    if (at < 0) return std::nullopt;
    return layers[at];
}

void LayerSelection::select(std::optional<quint64> id) {
    selected_ = id;
    follow();
}

// Expects the canvas to still hold the old layers: they are read as `before` ahead of the
// replacement, so the signal carries both sides of a step.
void LayerSelection::commit(const QList<PaintLayer>& after, const QString& text) {
    const QList<PaintLayer> before = canvas_->layers();
    canvas_->setLayers(after);
    Q_EMIT changed(before, after, text);
}

void LayerSelection::removeSelected() {
    if (!selectedLayer()) return;
    QList<PaintLayer> after = canvas_->layers();
    after.removeAt(indexOf(after, *selected_));
    selected_.reset();
    commit(after, QStringLiteral("删除"));
}

// Shifts the copy by a fortieth of the longer side, at least 16: a 4000 pixel picture gives 100, a
// 400 pixel one gives 16.
void LayerSelection::duplicateSelected() {
    const std::optional<PaintLayer> layer = selectedLayer();
    if (!layer) return;
    // A copy far enough off to be seen, at any picture size.
    const qreal step = std::max<qreal>(16, std::max(canvas_->image().width(), canvas_->image().height()) / 40.0);
    quint64 copyId = 0;
    const QList<PaintLayer> after = duplicateLayer(canvas_->layers(), layer->id, QPointF(step, step), &copyId);
    // Set directly, not through select(): follow would find the new id absent from the canvas and
    // drop it. The commit adds the layer next.
    selected_ = copyId;
    commit(after, QStringLiteral("复制"));
}

void LayerSelection::reorderSelected(LayerOrder order) {
    if (!selectedLayer()) return;
    const QList<PaintLayer> after = reorderLayer(canvas_->layers(), *selected_, order);
    // Raising the top layer or lowering the bottom one changes nothing, so no change is announced.
    if (indexOf(after, *selected_) == indexOf(canvas_->layers(), *selected_)) return;
    commit(after, QStringLiteral("顺序"));
}

void LayerSelection::editSelected() {
    if (const std::optional<PaintLayer> layer = selectedLayer()) Q_EMIT editRequested(*layer);
}

// A press on a layer selects it and arms a move; elsewhere it clears the selection and leaves the
// drag at none, so later moves are ignored. The starting list is kept for moved and released to
// work from.
void LayerSelection::pressed(QPointF point) {
    drag_ = Drag::none;
    dragged_ = false;
    const std::optional<quint64> hit = canvas_->layerAt(point);
    select(hit);
    if (!hit) return;
    drag_ = Drag::move;
    dragStart_ = canvas_->layers();
    pressPoint_ = point;
}

// Each move is worked out from the list and point at the press, not from the previous move, so
// rounding does not build up over a long drag.
void LayerSelection::moved(QPointF point) {
    if (drag_ == Drag::none || !selected_) return;
    QTransform transform;
    if (drag_ == Drag::move) {
        const QPointF delta = point - pressPoint_;
        transform = QTransform::fromTranslate(delta.x(), delta.y());
    } else {
        const QLineF from(pivot_, pressPoint_);
        const QLineF to(pivot_, point);
        // Within one unit of the pivot, the ratio and angle mean little, so the move is skipped.
        if (from.length() < 1 || to.length() < 1) return;
        const qreal scale = std::clamp(to.length() / from.length(), 0.05, 50.0);
        // QLineF's angles run counter-clockwise; the picture's y axis points down.
        const qreal turn = from.angle() - to.angle();
        // Moves the pivot to the origin, turns, scales and moves back, so the pivot stays put.
        // Dragging from right of it to straight below gives 0 - 270 = -270 degrees, the same as 90
        // clockwise.
        transform = QTransform::fromTranslate(-pivot_.x(), -pivot_.y()) * QTransform().rotate(turn) *
                    QTransform::fromScale(scale, scale) * QTransform::fromTranslate(pivot_.x(), pivot_.y());
    }
    dragged_ = true;
    canvas_->setLayers(transformLayer(dragStart_, *selected_, transform));
}

void LayerSelection::released(QPointF point) {
    if (drag_ == Drag::none) return;
    moved(point);
    const Drag was = drag_;
    drag_ = Drag::none;
    if (!dragged_) return;
    const QList<PaintLayer> after = canvas_->layers();
    // Puts the starting layers back for commit to read as `before`; otherwise the step would
    // record the dragged layers on both sides.
    canvas_->setLayers(dragStart_);
    commit(after, was == Drag::move ? QStringLiteral("移动") : QStringLiteral("旋转和缩放"));
}

// Returning true keeps these mouse events from the button itself. follow moves the handle during
// the drag, so positions go through global coordinates and not the handle's own.
bool LayerSelection::eventFilter(QObject* watched, QEvent* event) {
    if (watched != rotateHandle_) return QObject::eventFilter(watched, event);
    const auto scenePoint = [this](QMouseEvent* mouse) {
        return canvas_->mapToScene(canvas_->viewport()->mapFromGlobal(mouse->globalPosition().toPoint()));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<PaintLayer> layer = selectedLayer();
        if (mouse->button() != Qt::LeftButton || !layer) return true;
        drag_ = Drag::rotateScale;
        dragged_ = false;
        dragStart_ = canvas_->layers();
        const QPolygonF frame = layer->frame();
        pivot_ = frame.boundingRect().center();
        // Text turns about the centre of its own box as placed, other layers about the centre of
        // their frame's bounds.
        if (layer->isText()) pivot_ = layer->placement.map(textBox(layer->content).center());
        pressPoint_ = scenePoint(mouse);
        return true;
    }
    case QEvent::MouseMove:
        if (drag_ == Drag::rotateScale) moved(scenePoint(static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        if (drag_ == Drag::rotateScale) released(scenePoint(static_cast<QMouseEvent*>(event)));
        return true;
    default: return QObject::eventFilter(watched, event);
    }
}

void LayerSelection::follow() {
    if (selected_ && indexOf(canvas_->layers(), *selected_) < 0) selected_.reset();
    // The id is kept while another tool is active; the frame and controls are just hidden until
    // this tool is back and follow runs again.
    const std::optional<PaintLayer> layer = canvas_->tool() == this ? selectedLayer() : std::nullopt;
    const bool shown = layer.has_value();
    frame_->setVisible(shown);
    toolBar_->setVisible(shown);
    for (QToolButton* h : {removeHandle_, editHandle_, rotateHandle_}) h->setVisible(shown);
    if (!shown) return;

    const QPolygonF sceneFrame = layer->frame();
    frame_->setPolygon(sceneFrame);
    const QPolygon viewFrame = canvas_->mapFromScene(sceneFrame);
    const QPoint half(kHandleSize / 2, kHandleSize / 2);
    removeHandle_->move(viewFrame.value(0) - half);
    editHandle_->move(viewFrame.value(1) - half);
    rotateHandle_->move(viewFrame.value(2) - half);

    // Above the frame when there is room, below it otherwise, and never
    // outside the view.
    toolBar_->adjustSize();
    const QSize bar = toolBar_->size();
    const QSize room = canvas_->viewport()->size();
    const QRect around = viewFrame.boundingRect().adjusted(-half.x(), -half.y(), half.x(), half.y());
    // With the frame's top at 100, the handles reach 87 and a bar 36 high sits at 41. With the top
    // at 40 it would start at -19, so it goes below.
    int y = around.top() - kBarGap - bar.height();
    if (y < 0) y = around.bottom() + kBarGap;
    const int x = around.center().x() - bar.width() / 2;
    // The inner max keeps clamp's upper bound from going under 0 when the bar is larger than the
    // view.
    toolBar_->move(std::clamp(x, 0, std::max(0, room.width() - bar.width())),
                   std::clamp(y, 0, std::max(0, room.height() - bar.height())));
    toolBar_->raise();
    // Raised after the bar so that the handles stay on top where they overlap.
    for (QToolButton* h : {removeHandle_, editHandle_, rotateHandle_}) h->raise();
}

}  // namespace velora
