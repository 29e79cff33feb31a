/*
 * Runs a drawing session on the canvas: gathers pointer points, previews the layer they would make
 * and, when the stroke ends, pushes the new layer list onto the session's own undo stack. start()
 * remembers the layers it found, and the done button sends them out with the current ones, so the
 * whole session leaves as one change. The controls edit a copy of the settings and hand it to
 * setSettings, which writes the values back to every control; a flag keeps that from echoing.
 * Polygons gather corners over several clicks, while the other drawing modes work from press to
 * release.
 */
#include "shared/widgets/image_editor/paint_tool.h"

#include "shared/widgets/image_editor/layer_list_command.h"
#include "shared/widgets/image_editor/tool_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

PaintTool::PaintTool(EditorCanvas* canvas, QObject* parent) : QObject(parent), canvas_(canvas) {
    // QUndoStack accepts a new limit only while it is empty, so this comes before anything can be
    // pushed.
    undo_.setUndoLimit(1000);
    buildTopBar();
    buildPanel();
    // Needs the widgets made by buildPanel, so it has to come last.
    syncControls();
}

PaintTool::~PaintTool() {
    // The bars live in the editor's layout; they go with this tool.
    delete topBar_.data();
    delete panel_.data();
}

void PaintTool::buildTopBar() {
    const ToolTopBar top = buildToolTopBar(QStringLiteral("paint"), QStringLiteral("涂鸦"), QStringLiteral("取消"), &undo_);
    topBar_ = top.bar;
    // Only passes the request on; the canvas and the undo steps stay as they are.
    connect(top.close, &QPushButton::clicked, this, &PaintTool::closeRequested);
    // A polygon still open is dropped here, whereas changing the mode completes it.
    connect(top.done, &QPushButton::clicked, this, [this] {
        points_.clear();
        canvas_->setPreview(std::nullopt);
        Q_EMIT finished(startLayers_, canvas_->layers());
    });
}

void PaintTool::buildPanel() {
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("paintPanel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(4);

    // Settings, shown by "更多".
    settingsPanel_ = new QWidget(panel_);
    settingsPanel_->setObjectName(QStringLiteral("paintSettings"));
    auto* settings = new QVBoxLayout(settingsPanel_);
    settings->setContentsMargins(0, 0, 0, 0);
    auto* strokeRow = new QHBoxLayout;
    strokeRow->addWidget(new QLabel(QStringLiteral("笔触宽度"), settingsPanel_));
    strokeWidth_ = new QSpinBox(settingsPanel_);
    strokeWidth_->setObjectName(QStringLiteral("paintStrokeWidth"));
    // This box and the line width slider below edit the same value. Their ranges must agree, or
    // syncControls would show different widths in the two.
    strokeWidth_->setRange(1, 60);
    strokeRow->addWidget(strokeWidth_);
    strokeRow->addStretch();
    fill_ = new QCheckBox(QStringLiteral("填充"), settingsPanel_);
    fill_->setObjectName(QStringLiteral("paintFill"));
    strokeRow->addWidget(fill_);
    settings->addLayout(strokeRow);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("颜色"), settingsPanel_));
    auto* colorGroup = new QButtonGroup(this);
    for (const QColor& color : editorPaletteColors()) {
        QToolButton* button = colourSwatch(color, settingsPanel_);
        colorGroup->addButton(button);
        swatches_.insert(color.rgb(), button);
        colorRow->addWidget(button);
        // The colour is captured by value, because the loop's reference is gone by the time of the
        // click.
        connect(button, &QToolButton::clicked, this, [this, color] {
            PaintSettings next = settings_;
            next.color = color;
            setSettings(next);
        });
    }
    for (int slot = 0; slot < 3; ++slot) {
        auto* button = new QToolButton(settingsPanel_);
        button->setObjectName(QStringLiteral("paintCustom%1").arg(slot + 1));
        button->setText(QStringLiteral("自定义%1").arg(slot + 1));
        button->setToolTip(QStringLiteral("自定义%1").arg(slot + 1));
        button->setFocusPolicy(Qt::NoFocus);
        customButtons_[size_t(slot)] = button;
        colorRow->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, slot] { pickCustomSlot(slot); });
    }
    colorRow->addStretch();
    settings->addLayout(colorRow);

    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(new QLabel(QStringLiteral("透明度"), settingsPanel_));
    opacity_ = new QSlider(Qt::Horizontal, settingsPanel_);
    opacity_->setObjectName(QStringLiteral("paintOpacity"));
    // Starting at 5 percent keeps a new stroke from being fully transparent.
    opacity_->setRange(5, 100);
    opacityRow->addWidget(opacity_, 1);
    auto* back = editorButton(QStringLiteral("返回"), QStringLiteral("paintSettingsBack"), settingsPanel_);
    opacityRow->addWidget(back);
    settings->addLayout(opacityRow);
    settingsPanel_->hide();
    column->addWidget(settingsPanel_);

    // Arrow ends, shown in the arrow mode.
    arrowRow_ = new QWidget(panel_);
    auto* arrows = new QHBoxLayout(arrowRow_);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrowButtons_ = new QButtonGroup(this);
    const std::pair<ArrowEnds, QString> ends[] = {{ArrowEnds::start, QStringLiteral("箭头起始")},
                                                  {ArrowEnds::end, QStringLiteral("箭头结束")},
                                                  {ArrowEnds::both, QStringLiteral("双向箭头")}};
    for (const auto& [end, label] : ends) {
        auto* button = new QToolButton(arrowRow_);
        button->setText(label);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The button's id is the enum value; the click handler casts it back, and syncControls
        // finds the button by it. The mode buttons work the same way.
        arrowButtons_->addButton(button, int(end));
        arrows->addWidget(button);
    }
    arrows->addStretch();
    column->addWidget(arrowRow_);

    // The modes, then the line width and "更多".
    auto* modes = new QHBoxLayout;
    modes->setSpacing(2);
    modeButtons_ = new QButtonGroup(this);
    for (const PaintModeInfo& info : paintModes()) {
        auto* button = new QToolButton(panel_);
        button->setText(info.label);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        modeButtons_->addButton(button, int(info.mode));
        modes->addWidget(button);
    }
    modes->addStretch();
    column->addLayout(modes);

    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("线宽"), panel_));
    widthSlider_ = new QSlider(Qt::Horizontal, panel_);
    widthSlider_->setObjectName(QStringLiteral("paintLineWidth"));
    widthSlider_->setRange(1, 60);
    widthRow->addWidget(widthSlider_, 1);
    auto* more = editorButton(QStringLiteral("更多"), QStringLiteral("paintMore"), panel_);
    widthRow->addWidget(more);
    column->addLayout(widthRow);

    // idClicked comes from clicks, not from setChecked, so the mode and arrow handlers need no
    // syncing_ test.
    connect(modeButtons_, &QButtonGroup::idClicked, this, [this](int id) { setMode(PaintMode(id)); });
    connect(arrowButtons_, &QButtonGroup::idClicked, this, [this](int id) {
        PaintSettings next = settings_;
        next.arrowEnds = ArrowEnds(id);
        setSettings(next);
    });
    // Stops the echo between the two width controls. Moving the slider to 10 stores 10, then
    // syncControls sets the spin box, whose valueChanged arrives here with syncing_ on and is
    // ignored.
    auto setWidth = [this](int width) {
        if (syncing_) return;
        PaintSettings next = settings_;
        next.width = width;
        setSettings(next);
    };
    connect(widthSlider_, &QSlider::valueChanged, this, setWidth);
    connect(strokeWidth_, &QSpinBox::valueChanged, this, setWidth);
    connect(fill_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_) return;
        PaintSettings next = settings_;
        next.fill = on;
        setSettings(next);
    });
    connect(opacity_, &QSlider::valueChanged, this, [this](int percent) {
        if (syncing_) return;
        PaintSettings next = settings_;
        next.opacity = percent / 100.0;
        setSettings(next);
    });
    connect(more, &QPushButton::clicked, settingsPanel_, [this] { settingsPanel_->setVisible(!settingsPanel_->isVisible()); });
    connect(back, &QPushButton::clicked, settingsPanel_, &QWidget::hide);
}

// Brings the controls in line with mode_, settings_ and custom_. The flag must be up around the
// whole body, since setValue and setChecked fire the same signals as a user's change.
void PaintTool::syncControls() {
    syncing_ = true;
    if (QAbstractButton* button = modeButtons_->button(int(mode_))) button->setChecked(true);
    if (QAbstractButton* button = arrowButtons_->button(int(settings_.arrowEnds))) button->setChecked(true);
    arrowRow_->setVisible(mode_ == PaintMode::arrow);
    widthSlider_->setValue(int(settings_.width));
    strokeWidth_->setValue(int(settings_.width));
    fill_->setChecked(settings_.fill);
    // Adding 0.5 rounds to the nearest percent. 0.29 * 100 comes out just below 29 in floating
    // point, and plain truncation would move the slider to 28.
    opacity_->setValue(int(settings_.opacity * 100 + 0.5));
    for (auto it = swatches_.cbegin(); it != swatches_.cend(); ++it)
        it.value()->setChecked(it.key() == settings_.color.rgb());
    for (int slot = 0; slot < 3; ++slot) {
        QAbstractButton* button = customButtons_[size_t(slot)];
        const auto& color = custom_[size_t(slot)];
        // A filled slot shows its colour with black or white letters by lightness; an empty one
        // gets an empty style sheet, which restores the default look.
        button->setStyleSheet(color ? QStringLiteral("QToolButton{background:%1;color:%2;}")
                                          .arg(color->name(), color->lightness() > 128 ? QStringLiteral("#000")
                                                                                       : QStringLiteral("#fff"))
                                    : QString());
    }
    syncing_ = false;
}

void PaintTool::setMode(PaintMode mode) {
    // Has to run before the points are cleared, or the open polygon would be lost. With fewer than
    // three corners it is dropped anyway.
    if (mode_ == PaintMode::polygon && mode != PaintMode::polygon) finishPolygon();
    mode_ = mode;
    points_.clear();
    canvas_->setPreview(std::nullopt);
    syncControls();
}

// The preview is not redrawn here. An open polygon shows the new settings from its next corner on,
// and is finished with whatever is set at that time.
void PaintTool::setSettings(const PaintSettings& settings) {
    settings_ = settings;
    syncControls();
}

// An empty slot keeps the current colour; a filled one brings its colour back.
void PaintTool::pickCustomSlot(int slot) {
    if (slot < 0 || slot > 2) return;
    auto& kept = custom_[size_t(slot)];
    if (!kept) {
        kept = settings_.color;
        syncControls();
        return;
    }
    PaintSettings next = settings_;
    next.color = *kept;
    setSettings(next);
}

// The layers are taken as the baseline before the canvas can send any points to this tool. Undo
// steps of an earlier session hold that session's lists, so they are cleared.
void PaintTool::start() {
    startLayers_ = canvas_->layers();
    undo_.clear();
    points_.clear();
    canvas_->setTool(this);
    settingsPanel_->hide();
    syncControls();
}

// Drops the unfinished stroke and lets go of the canvas, but leaves the layers on it alone.
// startLayers_ is kept as well.
void PaintTool::stop() {
    points_.clear();
    canvas_->setPreview(std::nullopt);
    canvas_->setTool(nullptr);
    undo_.clear();
}

void PaintTool::pushLayers(const QList<PaintLayer>& after, const QString& text) {
    // The command holds a guarded pointer, so undoing after the canvas is gone does nothing.
    QPointer<EditorCanvas> canvas(canvas_);
    auto show = [canvas](const QList<PaintLayer>& layers) {
        if (canvas) canvas->setLayers(layers);
    };
    // push() runs the command's redo at once, so nothing here sets the layers directly. The old
    // list is read from the canvas at this moment, so callers must not change the canvas
    // beforehand.
    undo_.push(new LayerListCommand(show, canvas_->layers(), after, text));
}

void PaintTool::showPreview() {
    // The eraser shows no preview; its cut is worked out on release.
    if (mode_ == PaintMode::eraser || points_.isEmpty()) {
        canvas_->setPreview(std::nullopt);
        return;
    }
    std::optional<PaintLayer> layer;
    // Two corners make no polygon yet, so they are shown as a line. A single corner gives a line
    // without length, hence no preview.
    if (mode_ == PaintMode::polygon && points_.size() < 3)
        layer = paintLayerFor(PaintMode::line, points_, settings_);
    else
        layer = paintLayerFor(mode_, points_, settings_);
    canvas_->setPreview(layer);
}

void PaintTool::pressed(QPointF point) {
    if (mode_ == PaintMode::polygon) {
        // A click near the first corner closes the polygon.
        const qreal near = 10 / std::max<qreal>(canvas_->zoom(), 0.01);
        // With fewer than three corners a click near the first one is simply another corner.
        if (points_.size() >= 3 && QLineF(points_.first(), point).length() <= near) {
            finishPolygon();
            return;
        }
        points_.append(point);
        showPreview();
        return;
    }
    // Starts afresh, so points left from a stroke that was never released are discarded.
    points_ = {point};
    showPreview();
}

void PaintTool::moved(QPointF point) {
    // Without points no press came before, so the move belongs to no stroke. Polygons grow by
    // clicks alone.
    if (mode_ == PaintMode::polygon || points_.isEmpty()) return;
    // Free strokes and the eraser need the whole trail; the other modes only the press and the
    // current position, so the list stays at two points.
    if (mode_ == PaintMode::freeStyle || mode_ == PaintMode::eraser)
        points_.append(point);
    else
        points_ = {points_.first(), point};
    showPreview();
}

void PaintTool::released(QPointF point) {
    if (mode_ == PaintMode::polygon || points_.isEmpty()) return;
    // Takes in the release position, which may differ from the last move. The preview this draws
    // is cleared right after.
    moved(point);
    // Empties points_ before the layers change, so the tool is idle again whichever way the
    // function ends.
    const QList<QPointF> points = std::exchange(points_, {});
    canvas_->setPreview(std::nullopt);
    if (mode_ == PaintMode::eraser) {
        bool changed = false;
        const QList<PaintLayer> after = eraseAlong(canvas_->layers(), points, settings_.width, &changed);
        // An eraser stroke that touched nothing leaves no empty step on the undo stack.
        if (changed) pushLayers(after, QStringLiteral("橡皮擦"));
        return;
    }
    // A drag too small to make a layer ends here without an undo step. A new layer goes to the end
    // of the list, above the others.
    if (const std::optional<PaintLayer> layer = paintLayerFor(mode_, points, settings_)) {
        QList<PaintLayer> after = canvas_->layers();
        after.append(*layer);
        pushLayers(after, QStringLiteral("涂鸦"));
    }
}

void PaintTool::doubleClicked(QPointF) {
    // When the polygon is already closed no corners remain, and finishPolygon then adds nothing.
    if (mode_ == PaintMode::polygon) finishPolygon();
}

// Ends the polygon for the closing click, the double click and a change of mode. Corners and
// preview go in any case; a layer and an undo step come only from three or more corners.
void PaintTool::finishPolygon() {
    const QList<QPointF> points = std::exchange(points_, {});
    canvas_->setPreview(std::nullopt);
    if (const std::optional<PaintLayer> layer = paintLayerFor(PaintMode::polygon, points, settings_)) {
        QList<PaintLayer> after = canvas_->layers();
        after.append(*layer);
        pushLayers(after, QStringLiteral("多边形"));
    }
}

}  // namespace velora
