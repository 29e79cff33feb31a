/*
 * Drives one of three colour tools, chosen by kind at construction, with a top bar and a panel of
 * its own. Controls write into edits_ through the setters; then the controls are set from edits_
 * and the edits are applied afresh to the small start picture for the canvas. Tune changes take a
 * longer way, over the undo stack, whose commands call back into showTune(). Nothing reaches the
 * canvas as a preview before start(), and stop() ends the session but keeps edits_. The filter
 * kind also makes its thumbnails on a worker pool.
 */
#include "shared/widgets/image_editor/colour_tools.h"

#include "platform/async/work_pool.h"
#include "shared/widgets/image_editor/filter_presets.h"
#include "shared/widgets/image_editor/layer_list_command.h"
#include "shared/widgets/image_editor/tool_bar.h"

#include <QButtonGroup>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace velora {

namespace {

QString titleOf(ColourTool::Kind kind) {
    switch (kind) {
    case ColourTool::Kind::tune: return QStringLiteral("调节");
    case ColourTool::Kind::filter: return QStringLiteral("滤镜");
    case ColourTool::Kind::blur: return QStringLiteral("模糊");
    }
    return {};
}

QString prefixOf(ColourTool::Kind kind) {
    switch (kind) {
    case ColourTool::Kind::tune: return QStringLiteral("tune");
    case ColourTool::Kind::filter: return QStringLiteral("filter");
    case ColourTool::Kind::blur: return QStringLiteral("blur");
    }
    return {};
}

QToolButton* choiceButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// The bar and the panel are made for the caller to place, so both are held in QPointers. Only tune
// hands its undo stack to the bar, because filter and blur changes never enter the history.
ColourTool::ColourTool(Kind kind, EditorCanvas* canvas, QObject* parent)
    : QObject(parent), kind_(kind), canvas_(canvas) {
    undo_.setUndoLimit(1000);
    const ToolTopBar top = buildToolTopBar(prefixOf(kind), titleOf(kind), QStringLiteral("返回"),
                                           kind == Kind::tune ? &undo_ : nullptr);
    topBar_ = top.bar;
    connect(top.close, &QPushButton::clicked, this, &ColourTool::closeRequested);
    connect(top.done, &QPushButton::clicked, this, [this] { Q_EMIT finished(edits_); });

    panel_ = new QWidget;
    panel_->setObjectName(prefixOf(kind) + QStringLiteral("Panel"));
    switch (kind) {
    case Kind::tune: buildTune(panel_); break;
    case Kind::filter: buildFilter(panel_); break;
    case Kind::blur: buildBlur(panel_); break;
    }
}

// The history goes first, while the bar that was given the stack still exists. A widget already
// deleted by its parent has left a null QPointer, and deleting null does nothing.
ColourTool::~ColourTool() {
    undo_.clear();
    delete topBar_.data();
    delete panel_.data();
}

void ColourTool::buildTune(QWidget* panel) {
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 4, 12, 8);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addStretch();
    choices_ = new QButtonGroup(this);
    for (const TuneSliderInfo& info : tuneSliders()) {
        QToolButton* button = choiceButton(info.label, panel);
        // The button's id is the slider's enum value. The click handler casts it back, and
        // tuneSliders() is indexed by the same number, so list order and enum order must agree.
        choices_->addButton(button, int(info.slider));
        row->addWidget(button);
    }
    row->addStretch();
    auto* sliderRow = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, panel);
    slider_->setObjectName(QStringLiteral("tuneSlider"));
    value_ = new QLabel(panel);
    value_->setObjectName(QStringLiteral("tuneValue"));
    value_->setMinimumWidth(36);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(value_);
    column->addLayout(sliderRow);
    column->addLayout(row);
    connect(choices_, &QButtonGroup::idClicked, this, [this](int id) { selectSlider(TuneSlider(id)); });
    // A new serial for each press keeps two drags of the same slider apart as two undo steps.
    connect(slider_, &QSlider::sliderPressed, this, [this] { ++dragSerial_; });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // syncing_ is set while syncControls() moves the slider, so only changes from outside it
        // count as edits.
        if (!syncing_) setTuneValue(selected_, value);
    });
}

void ColourTool::buildFilter(QWidget* panel) {
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 4, 8, 6);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("filterList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(kFilterPreviewSide + 48);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    choices_ = new QButtonGroup(this);
    QStringList names{QStringLiteral("无滤镜")};
    for (const FilterPreset& preset : filterPresets()) names.append(preset.name);
    // Ids follow the numbering of setFilter(): 0 is no filter, and the preset at place i has id i
    // + 1.
    for (int i = 0; i < names.size(); ++i) {
        QToolButton* button = choiceButton(names[i], strip);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kFilterPreviewSide * 2 / 3, kFilterPreviewSide * 2 / 3));
        choices_->addButton(button, i);
        row->addWidget(button);
    }
    row->addStretch();
    scroll->setWidget(strip);
    strip->setAutoFillBackground(false);  // setWidget turned it on
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll);
    connect(choices_, &QButtonGroup::idClicked, this, &ColourTool::setFilter);
}

void ColourTool::buildBlur(QWidget* panel) {
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(24, 10, 24, 14);
    slider_ = new QSlider(Qt::Horizontal, panel);
    slider_->setObjectName(QStringLiteral("blurSlider"));
    slider_->setRange(0, kMaxBlurStrength);
    value_ = new QLabel(panel);
    value_->setMinimumWidth(36);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(slider_, 1);
    row->addWidget(value_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!syncing_) setBlur(value);
    });
}

// open_ and preview_ have to be set before refreshPreview(), which does nothing without them. The
// history is emptied so that undo can't reach back into an earlier opening.
void ColourTool::start(const ColourEdits& edits, const QImage& preview, qreal scale, int sourceLongSide) {
    open_ = true;
    edits_ = edits;
    preview_ = preview;
    scale_ = scale;
    sourceLongSide_ = sourceLongSide;
    undo_.clear();
    selected_ = TuneSlider::brightness;
    filterPreviews_.clear();
    syncControls();
    refreshPreview();
    if (kind_ == Kind::filter) makeFilterPreviews();
}

void ColourTool::stop() {
    open_ = false;
    // Thumbnails still being made for this opening lose their ticket here and are dropped when
    // they arrive.
    previewRuns_.invalidate();
    undo_.clear();
    preview_ = {};
    lastPreview_ = {};
    canvas_->setBackgroundPreview({});
}

void ColourTool::selectSlider(TuneSlider slider) {
    selected_ = slider;
    syncControls();
}

void ColourTool::showTune(const TuneValues& values) {
    edits_.tune = values;
    syncControls();
    refreshPreview();
}

// Clamps to the slider's own range and adds no step for an unchanged value. edits_ isn't written
// here: QUndoStack::push() runs the command's redo at once, and the command is given showTune() as
// its way to apply a value, so doing, undoing and redoing share one path.
void ColourTool::setTuneValue(TuneSlider slider, int value) {
    const TuneSliderInfo& info = tuneSliders()[int(slider)];
    value = std::clamp(value, info.minimum, info.maximum);
    if (edits_.tune[slider] == value) return;
    TuneValues next = edits_.tune;
    next[slider] = value;
    // The callback is stored in the command, so it holds a QPointer rather than a bare this.
    QPointer<ColourTool> self(this);
    auto show = [self](const TuneValues& values) {
        if (self) self->showTune(values);
    };
    // Packs drag and slider into one number: drag 3 of slider 2 gives 3 * 16 + 2 = 50. The slider
    // part must stay below 16 or ids of different drags would collide. Changes made while the
    // handle isn't held down get -1, Qt's id for a command that doesn't merge.
    const int mergeId = slider_ && slider_->isSliderDown() ? dragSerial_ * 16 + int(slider) : -1;
    selected_ = slider;
    undo_.push(new SnapshotCommand<TuneValues>(show, edits_.tune, next, info.label, mergeId));
}

void ColourTool::setFilter(int filter) {
    // The upper bound is inclusive because 0 is taken by "no filter": with 10 presets, 0 to 10 are
    // valid.
    if (filter < 0 || filter > filterPresets().size()) return;
    edits_.filter = filter;
    syncControls();
    refreshPreview();
}

void ColourTool::setBlur(int strength) {
    edits_.blur = std::clamp(strength, 0, kMaxBlurStrength);
    syncControls();
    refreshPreview();
}

// Sets the controls from edits_ with the handlers muted. The muting matters for tune: if the
// handle stands at 80 and the newly selected slider ends at 50, setRange() alone moves it to 50
// and emits valueChanged, which would otherwise be recorded as an edit of the new slider.
void ColourTool::syncControls() {
    syncing_ = true;
    switch (kind_) {
    case Kind::tune: {
        const TuneSliderInfo& info = tuneSliders()[int(selected_)];
        choices_->button(int(selected_))->setChecked(true);
        slider_->setRange(info.minimum, info.maximum);
        slider_->setValue(edits_.tune[selected_]);
        value_->setText(QString::number(edits_.tune[selected_]));
        break;
    }
    case Kind::filter:
        if (QAbstractButton* button = choices_->button(edits_.filter)) button->setChecked(true);
        break;
    case Kind::blur:
        slider_->setValue(edits_.blur);
        value_->setText(QString::number(edits_.blur));
        break;
    }
    syncing_ = false;
}

void ColourTool::refreshPreview() {
    if (!open_ || preview_.isNull()) return;
    // Starts from the untouched preview_ each time, so repeated changes replace one another
    // instead of piling up.
    lastPreview_ = applyColourEdits(preview_, edits_, sourceLongSide_, scale_);
    canvas_->setBackgroundPreview(lastPreview_);
}

// Makes one thumbnail per filter choice off the calling thread. The worker gets copies of all it
// needs and touches no member, so the tool may be changed, stopped or destroyed meanwhile.
QCoro::Task<> ColourTool::makeFilterPreviews() {
    const CallGuard guard(this);
    const Generation::Ticket ticket = previewRuns_.next();
    const QImage thumb = preview_.scaled(QSize(kFilterPreviewSide, kFilterPreviewSide), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    // Scale of the thumbnail against full resolution. A preview 800 wide at scale 0.5, cut down to
    // 100, gives 0.5 * 100 / 800 = 0.0625. The null test avoids dividing by a zero width.
    const qreal thumbScale = preview_.isNull() ? 1 : scale_ * thumb.width() / preview_.width();
    ColourEdits base = edits_;
    const int longSide = sourceLongSide_;
    auto making = QtConcurrent::run(workPool(), [thumb, base, thumbScale, longSide] {
        QList<QImage> previews;
        for (int i = 0; i <= filterPresets().size(); ++i) {
            // Tune and blur stay as they were at the opening; only the filter differs between
            // thumbnails.
            ColourEdits edits = base;
            edits.filter = i;
            previews.append(applyColourEdits(thumb, edits, longSide, thumbScale));
        }
        return previews;
    });
    QList<QImage> previews = co_await making;
    // The guard is tested before any member is used, since the tool may have gone during the wait;
    // the ticket then rejects results of an earlier opening.
    if (!guard || !ticket.isCurrent()) co_return;
    filterPreviews_ = std::move(previews);
    for (int i = 0; i < filterPreviews_.size(); ++i)
        if (QAbstractButton* button = choices_->button(i)) button->setIcon(QIcon(QPixmap::fromImage(filterPreviews_[i])));
    Q_EMIT filterPreviewsReady();
}

}  // namespace velora
