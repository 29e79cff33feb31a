/*
 * Runs an image editor widget: it reads a picture on a worker thread, lets one tool at a time
 * change it and hands the encoded result to a completion handler. A finished change becomes a pair
 * of states (layers plus edits) that pushState() puts on the undo stack; showState() then reuses
 * or renders the colour work and present() puts it on the canvas. Colour results are kept before
 * geometry is applied, so a crop or layer change can reuse them. openTool() refuses to start until
 * loading is done, while work is running or while another tool is open.
 */
#include "shared/widgets/image_editor/image_editor.h"

#include "platform/async/liveness.h"
#include "platform/async/work_pool.h"
#include "platform/logging/log_util.h"
#include "shared/widgets/image_editor/colour_tools.h"
#include "shared/widgets/image_editor/crop_tool.h"
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_output.h"
#include "shared/widgets/image_editor/layer_list_command.h"
#include "shared/widgets/image_editor/layer_selection.h"
#include "shared/widgets/image_editor/paint_tool.h"
#include "shared/widgets/image_editor/text_tool.h"
#include "shared/widgets/image_editor/tool_bar.h"

#include <QCoroFuture>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace velora {

namespace {

// Only the hue of this colour is used, about 212 degrees; tone() replaces its saturation and
// lightness.
const QColor kSeed(0x15, 0x65, 0xC0);

// A colour of the seed's hue at the given saturation and lightness (0..1).
QColor tone(qreal saturation, qreal lightness) {
    return QColor::fromHslF(kSeed.hslHueF(), saturation, lightness);
}

// How many full-size colour results the editor keeps.
constexpr int kProcessedKept = 2;

// The place of a colour tool in colourTools_, so the numbers must match the order in which the
// constructor fills that array. Other modes give -1, which colourTool() turns into a null pointer.
int colourIndex(EditorMode mode) {
    switch (mode) {
    case EditorMode::tune: return 0;
    case EditorMode::filter: return 1;
    case EditorMode::blur: return 2;
    default: return -1;
    }
}

// Whether a tool left the layers as they were (tools change layers by
// adding, dropping, erasing or rewriting them).
bool sameLayers(const QList<PaintLayer>& a, const QList<PaintLayer>& b) {
    // The form of std::equal with both end iterators also reports lists of different lengths as
    // unequal. Order counts too: the same layers in another order are a change.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const PaintLayer& x, const PaintLayer& y) {
        return x.id == y.id && x.erased == y.erased && x.content == y.content;
    });
}

}  // namespace

// Builds a dark scheme from one hue by varying lightness: 0.07 for the window, 0.13 for containers
// and 0.90 for text. The colour groups differ only in the text roles, where Disabled drops to
// lightness 0.45.
QPalette imageEditorPalette() {
    QPalette p;
    const QColor surface = tone(0.12, 0.07);
    const QColor container = tone(0.10, 0.13);
    const QColor onSurface = tone(0.15, 0.90);
    const QColor primary = tone(0.80, 0.82);
    const QColor onPrimary = tone(0.80, 0.20);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::Base, container);
        p.setColor(group, QPalette::AlternateBase, surface);
        p.setColor(group, QPalette::Button, container);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::ToolTipBase, container);
        p.setColor(group, QPalette::ToolTipText, onSurface);
        const QColor text = group == QPalette::Disabled ? tone(0.05, 0.45) : onSurface;
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::PlaceholderText, tone(0.05, 0.55));
    }
    return p;
}

ImageEditor::ImageEditor(QString imagePath, QWidget* parent) : QWidget(parent), imagePath_(std::move(imagePath)) {
    setObjectName(QStringLiteral("ImageEditor"));
    setPalette(imageEditorPalette());
    setAutoFillBackground(true);
    QFont f = font();
    f.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    setFont(f);
    setStyleSheet(QStringLiteral(
        "QLabel,QCheckBox,QPushButton,QToolButton{color:%1;}"
        "QPushButton,QToolButton{background:transparent;border:none;padding:6px 10px;border-radius:16px;}"
        "QPushButton:hover,QToolButton:hover{background:rgba(169,199,255,0.12);}"
        "QToolButton:checked{background:rgba(169,199,255,0.24);color:#d6e3ff;}"
        "QPushButton:disabled{color:#6b6f78;}"
        "QPushButton[primary=\"true\"]{background:#a9c7ff;color:#09305f;font-weight:bold;}")
                      .arg(palette().color(QPalette::WindowText).name()));
    // QUndoStack accepts a limit only while it is empty, so this comes before anything can be
    // pushed.
    undo_.setUndoLimit(1000);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    auto* loading = new QLabel(QStringLiteral("正在初始化编辑器..."), pages_);
    loading->setObjectName(QStringLiteral("editorLoading"));
    loading->setAlignment(Qt::AlignCenter);
    pages_->addWidget(loading);

    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    canvas_ = new EditorCanvas(page);
    canvas_->setBackgroundBrush(tone(0.10, 0.04));
    paint_ = new PaintTool(canvas_, this);
    text_ = new TextTool(canvas_, this);
    selection_ = new LayerSelection(canvas_, this);
    crop_ = new CropTool(canvas_, this);
    colourTools_ = {new ColourTool(ColourTool::Kind::tune, canvas_, this),
                    new ColourTool(ColourTool::Kind::filter, canvas_, this),
                    new ColourTool(ColourTool::Kind::blur, canvas_, this)};
    topBars_ = new QStackedWidget(page);
    bottomBars_ = new QStackedWidget(page);
    // Adds a tool's two bars as a pair. Only the top bar's index is stored, and showBars() uses it
    // for both stacks, so the bars have to be added together and in the same order.
    auto addPage = [this](EditorMode mode, QWidget* top, QWidget* bottom) {
        pageOf_[size_t(mode)] = topBars_->addWidget(top);
        bottomBars_->addWidget(bottom);
    };
    addPage(EditorMode::main, buildMainTopBar(), buildMainToolBar());
    addPage(EditorMode::paint, paint_->topBar(), paint_->panel());
    addPage(EditorMode::text, text_->topBar(), text_->panel());
    addPage(EditorMode::crop, crop_->topBar(), crop_->panel());
    for (EditorMode mode : {EditorMode::tune, EditorMode::filter, EditorMode::blur})
        addPage(mode, colourTool(mode)->topBar(), colourTool(mode)->panel());
    // With Maximum the bars never grow past their size hint, which leaves the spare height to the
    // canvas and its stretch of 1.
    topBars_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    bottomBars_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(topBars_);
    column->addWidget(canvas_, 1);
    column->addWidget(bottomBars_);
    pages_->addWidget(page);
    showBars(EditorMode::main);

    connect(paint_, &PaintTool::closeRequested, this, [this] { Q_EMIT closeRequested(EditorMode::paint); });
    // Unchanged layers add no undo step. Otherwise the strokes of the whole paint session become a
    // single step.
    connect(paint_, &PaintTool::finished, this,
            [this](QList<PaintLayer> before, QList<PaintLayer> after) {  // copies: the canvas changes below
                paint_->stop();
                if (!sameLayers(before, after)) {
                    // commitLayers() takes its "before" state from the canvas, so the old layers
                    // have to be back there first. Without this, undo would return to the layers
                    // the tool left behind.
                    canvas_->setLayers(before);
                    commitLayers(after, QStringLiteral("涂鸦"));
                }
                showMainPage();
            });
    connect(text_, &TextTool::closeRequested, this, [this] { Q_EMIT closeRequested(EditorMode::text); });
    connect(text_, &TextTool::finished, this,
            [this](QList<PaintLayer> before, QList<PaintLayer> after) {  // copies: the canvas changes below
                showMainPage();
                if (!sameLayers(before, after)) {
                    canvas_->setLayers(before);
                    commitLayers(after, QStringLiteral("文字"));
                }
            });
    // Both states carry the same edits, so present() can swap the layers without cutting the
    // picture again.
    connect(selection_, &LayerSelection::changed, this,
            [this](const QList<PaintLayer>& before, const QList<PaintLayer>& after, const QString& text) {
                pushState({before, edits_}, {after, edits_}, text);
            });
    connect(selection_, &LayerSelection::editRequested, this, &ImageEditor::editLayer);
    connect(crop_, &CropTool::closeRequested, this, [this] { Q_EMIT closeRequested(EditorMode::crop); });
    // The undo step starts from toolStartLayers_, saved by openTool(), and not from what the
    // canvas holds after cropping. An unchanged geometry adds no step and just restores the
    // canvas.
    connect(crop_, &CropTool::finished, this, [this](ImageGeometry geometry) {  // a copy: the tool stops below
        crop_->stop();
        showMainPage();
        const EditorState before{toolStartLayers_, edits_};
        if (geometry == edits_.geometry) {
            restoreCanvas();
            return;
        }
        // Layers are positioned on the cut picture, so they have to move with it. The transform
        // covers only the change from the old geometry to the new one, since the layers already
        // follow the old one.
        EditorState after{transformLayers(before.layers, geometryChange(edits_.geometry, geometry, source_.size())),
                          edits_};
        after.edits.geometry = geometry;
        canvasStale_ = true;
        pushState(before, after, QStringLiteral("裁剪/旋转"));
    });
    for (EditorMode mode : {EditorMode::tune, EditorMode::filter, EditorMode::blur}) {
        ColourTool* tool = colourTool(mode);
        connect(tool, &ColourTool::closeRequested, this, [this, mode] { Q_EMIT closeRequested(mode); });
        connect(tool, &ColourTool::finished, this,
                [this, tool](ColourEdits colour) { finishColourTool(tool, colour); });
    }

    busyOverlay_ = buildOverlay(QStringLiteral("editorBusy"));
    auto* busyColumn = new QVBoxLayout(busyOverlay_);
    busyColumn->addStretch();
    for (const QString& text : {QStringLiteral("正在应用更改..."), QStringLiteral("请稍候...")}) {
        auto* label = new QLabel(text, busyOverlay_);
        label->setAlignment(Qt::AlignCenter);
        busyColumn->addWidget(label);
    }
    busyColumn->addStretch();

    closeWarning_ = buildOverlay(QStringLiteral("editorCloseWarning"));
    auto* warningColumn = new QVBoxLayout(closeWarning_);
    warningColumn->addStretch();
    auto* card = new QWidget(closeWarning_);
    card->setObjectName(QStringLiteral("closeWarningCard"));
    card->setMaximumWidth(360);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 20, 24, 12);
    auto* title = new QLabel(QStringLiteral("关闭编辑器？"), card);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    auto* text = new QLabel(QStringLiteral("确定要关闭图片编辑器吗？您的更改将不会保存。"), card);
    text->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* stay = editorButton(QStringLiteral("取消"), QStringLiteral("closeWarningCancel"), card);
    auto* leave = editorButton(QStringLiteral("确定"), QStringLiteral("closeWarningConfirm"), card);
    buttons->addWidget(stay);
    buttons->addWidget(leave);
    cardColumn->addWidget(title);
    cardColumn->addWidget(text);
    cardColumn->addLayout(buttons);
    warningColumn->addWidget(card, 0, Qt::AlignHCenter);
    warningColumn->addStretch();
    connect(stay, &QPushButton::clicked, this, &ImageEditor::dismissCloseWarning);
    connect(leave, &QPushButton::clicked, this, &ImageEditor::confirmClose);

    // Comes last because load() goes on to use the canvas, the selection and the pages built
    // above.
    load();
}

ImageEditor::~ImageEditor() {
    // The commands point at the canvas; they go first.
    undo_.clear();
}

// Makes a hidden, dimmed cover as a direct child of the editor. It is in no layout, so its
// geometry is set by hand when it is shown and in resizeEvent(). The style rule names the object,
// which keeps the dark background off the labels and cards inside.
QWidget* ImageEditor::buildOverlay(const QString& name) {
    auto* overlay = new QWidget(this);
    overlay->setObjectName(name);
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    overlay->setStyleSheet(QStringLiteral("QWidget#%1{background:rgba(0,0,0,0.6);}").arg(name));
    overlay->hide();
    return overlay;
}

// The bar is created without a parent; the stacked widget takes ownership when the constructor
// adds it.
QWidget* ImageEditor::buildMainTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("editorTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    auto* cancel = editorButton(QStringLiteral("取消"), QStringLiteral("editorCancel"), bar);
    auto* undo = editorButton(QStringLiteral("撤销"), QStringLiteral("editorUndo"), bar);
    auto* redo = editorButton(QStringLiteral("重做"), QStringLiteral("editorRedo"), bar);
    auto* done = editorButton(QStringLiteral("完成"), QStringLiteral("editorDone"), bar);
    // Matches the [primary="true"] rule of the editor's style sheet. It is set before the button
    // is first shown, because a later change of the property would not restyle the button by
    // itself.
    done->setProperty("primary", true);
    row->addWidget(cancel);
    row->addStretch();
    row->addWidget(undo);
    row->addWidget(redo);
    row->addWidget(done);
    bindUndoButtons(undo_, undo, redo);
    connect(cancel, &QPushButton::clicked, this, &ImageEditor::requestClose);
    connect(done, &QPushButton::clicked, this, [this] { complete(); });
    return bar;
}

QWidget* ImageEditor::buildMainToolBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("editorToolBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 10);
    row->addStretch();
    const std::tuple<EditorMode, QString, QString> tools[] = {
        {EditorMode::paint, QStringLiteral("涂鸦"), QStringLiteral("toolPaint")},
        {EditorMode::text, QStringLiteral("文字"), QStringLiteral("toolText")},
        {EditorMode::crop, QStringLiteral("裁剪/旋转"), QStringLiteral("toolCrop")},
        {EditorMode::tune, QStringLiteral("调节"), QStringLiteral("toolTune")},
        {EditorMode::filter, QStringLiteral("滤镜"), QStringLiteral("toolFilter")},
        {EditorMode::blur, QStringLiteral("模糊"), QStringLiteral("toolBlur")},
    };
    for (const auto& [mode, label, name] : tools) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        button->setText(label);
        // Keeps a click from moving keyboard focus to the button; openTool() gives the focus to
        // the canvas.
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, mode] { openTool(mode); });
    }
    row->addStretch();
    return bar;
}

// Reads the file on the work pool, with the path copied into the job so that the worker never
// touches the widget. The guard is checked after the wait, before any member is used, because the
// editor may have been destroyed meanwhile.
QCoro::Task<> ImageEditor::load() {
    const CallGuard guard(this);
    auto reading = QtConcurrent::run(workPool(), [path = imagePath_] { return loadEditorImage(path); });
    const QImage image = co_await reading;
    if (!guard) co_return;
    if (image.isNull()) {
        // Returns before loaded_ is set and before the page changes, so the loading label stays up
        // and openTool() and complete() do nothing.
        Log::w(QStringLiteral("ImageEditor: the picture could not be read"));
        Q_EMIT loadFailed();
        co_return;
    }
    source_ = image;
    // Untouched colours map to the source itself, so undoing back to them needs no rendering while
    // this entry is still kept.
    processed_ = {{ColourEdits(), image}};
    canvas_->setImage(image);
    undo_.clear();
    undo_.setClean();
    loaded_ = true;
    // Page 0 is the loading label and page 1 the editor, in the order the constructor added them.
    pages_->setCurrentIndex(1);
    canvas_->setTool(selection_);
    canvas_->fitToView();
    Q_EMIT loaded();
}

QList<PaintLayer> ImageEditor::layers() const { return canvas_->layers(); }

bool ImageEditor::isCloseWarningShown() const { return closeWarning_->isVisible(); }

ColourTool* ImageEditor::colourTool(EditorMode mode) const {
    const int index = colourIndex(mode);
    return index < 0 ? nullptr : colourTools_[size_t(index)];
}

// Records a change of layers only. The canvas must still hold the old layers when this is called,
// as they are read here for the undo side.
void ImageEditor::commitLayers(const QList<PaintLayer>& after, const QString& text) {
    pushState({canvas_->layers(), edits_}, {after, edits_}, text);
}

// QUndoStack::push() runs the command's redo at once, so callers don't show the new state
// themselves. Anything showState() depends on, such as a kept colour result or canvasStale_, has
// to be in place before this call.
void ImageEditor::pushState(const EditorState& before, const EditorState& after, const QString& text) {
    QPointer<ImageEditor> self(this);
    auto show = [self](const EditorState& state) {
        if (self) self->showState(state);
    };
    undo_.push(new SnapshotCommand<EditorState>(show, before, after, text));
}

// Looks up a full-size colour result, or returns null. The pointer leads into processed_, so it
// must not be used after keepProcessed(), which can move or drop entries.
const QImage* ImageEditor::processedFor(const ColourEdits& colour) {
    // The const view stops the loop from detaching the shared list, and the reference binding
    // makes &image the address of the stored picture, not of a copy.
    for (const auto& [edits, image] : std::as_const(processed_))
        if (edits == colour) return &image;
    return nullptr;
}

// Keeps the newest result first and drops from the back. With room for two, adding C to [B, A]
// gives [C, B], while keeping A again gives [A, B]. Two entries let one undo or redo across a
// colour change go without rendering.
void ImageEditor::keepProcessed(const ColourEdits& colour, const QImage& image) {
    for (qsizetype i = 0; i < processed_.size(); ++i) {
        if (processed_[i].first == colour) {
            processed_.move(i, 0);
            return;
        }
    }
    processed_.prepend({colour, image});
    while (processed_.size() > kProcessedKept) processed_.removeLast();
}

void ImageEditor::showState(const EditorState& state) {
    // Taken even when the result is already kept: it makes a render still running for an earlier
    // state out of date, so that its late result can't replace this one.
    const Generation::Ticket ticket = rendering_.next();
    if (const QImage* processed = processedFor(state.edits.colour)) {
        present(state, *processed);
        return;
    }
    renderState(state, ticket);
}

// The last step for every state, whether its colour work was kept or just rendered. The picture is
// replaced only if the edits differ from those shown or canvasStale_ says the canvas holds
// something else; the layers are set each time.
void ImageEditor::present(const EditorState& state, const QImage& processed) {
    if (canvasStale_ || !(state.edits == shownEdits_)) {
        // Has to come before keepProcessed(): `processed` may refer to an entry of processed_, and
        // reordering the list can leave a different picture behind that reference.
        const QImage picture = applyGeometry(processed, state.edits.geometry);
        keepProcessed(state.edits.colour, processed);
        canvas_->replaceImage(picture);
        shownEdits_ = state.edits;
        canvasStale_ = false;
    }
    edits_ = state.edits;
    canvas_->setLayers(state.layers);
    if (busy_) setBusy(false);
}

// Takes the state by value because a coroutine outlives its caller's arguments once it waits; a
// reference could dangle by the time present() runs.
QCoro::Task<> ImageEditor::renderState(EditorState state, Generation::Ticket ticket) {
    setBusy(true);
    const CallGuard guard(this);
    auto rendering =
        QtConcurrent::run(workPool(), [source = source_, colour = state.edits.colour] { return colourWork(source, colour); });
    const QImage processed = co_await rendering;
    // An outdated result is dropped without clearing busy_. The newer request took over the
    // overlay, and its own present() clears it.
    if (!guard || !ticket.isCurrent()) co_return;
    present(state, processed);
}

// Renders new colours first and pushes the undo step afterwards, so a render that gets outdated
// leaves no step behind.
QCoro::Task<> ImageEditor::applyColour(ColourEdits colour) {
    setBusy(true);
    const CallGuard guard(this);
    const Generation::Ticket ticket = rendering_.next();
    auto rendering = QtConcurrent::run(workPool(), [source = source_, colour] { return colourWork(source, colour); });
    const QImage processed = co_await rendering;
    if (!guard || !ticket.isCurrent()) co_return;
    // Stored before the push so that showState() finds the result and presents it at once;
    // otherwise the same picture would be rendered a second time.
    keepProcessed(colour, processed);
    EditorState after{canvas_->layers(), edits_};
    after.edits.colour = colour;
    pushState({canvas_->layers(), edits_}, after, QStringLiteral("调整"));
}

// Ends a colour tool. Colours equal to the current ones need no render and no undo step; others go
// to applyColour(), which covers the editor with the busy overlay until the result is there.
void ImageEditor::finishColourTool(ColourTool* tool, const ColourEdits& colour) {
    // The quick preview stays up while the full-size picture is made.
    const QImage preview = tool->lastPreview();
    tool->stop();
    showMainPage();
    if (colour == edits_.colour) return;
    canvas_->setBackgroundPreview(preview);
    applyColour(colour);
}

// Starts a tool from the main page. The layers are saved first because a finished or cancelled
// crop starts again from them, and the selection gives up the canvas before the new tool takes it.
void ImageEditor::openTool(EditorMode mode) {
    if (!loaded_ || busy_ || mode_ != EditorMode::main || mode == EditorMode::main) return;
    toolStartLayers_ = canvas_->layers();
    selection_->select(std::nullopt);
    canvas_->setTool(nullptr);
    switch (mode) {
    case EditorMode::main: return;
    case EditorMode::paint: paint_->start(); break;
    case EditorMode::text: {
        // A new text in the middle of what the view shows of the picture.
        const QRectF picture = QRectF(canvas_->image().rect());
        // The view may be scrolled so that its middle lies beside the picture, so the point is
        // clamped to the picture's edges: x = -50 becomes 0.
        const QPointF middle = canvas_->mapToScene(canvas_->viewport()->rect().center());
        text_->startNew(QPointF(std::clamp(middle.x(), picture.left(), picture.right()),
                                std::clamp(middle.y(), picture.top(), picture.bottom())));
        break;
    }
    case EditorMode::crop: {
        // The crop tool gets the colour result before geometry, together with the current
        // geometry, so parts cut away earlier can be brought back.
        const QImage* processed = processedFor(edits_.colour);
        crop_->start(processed ? *processed : source_, edits_.geometry, toolStartLayers_);
        // The edits may still equal shownEdits_ when the crop ends; this flag makes present()
        // replace the picture anyway.
        canvasStale_ = true;
        break;
    }
    case EditorMode::tune:
    case EditorMode::filter:
    case EditorMode::blur: {
        // The picture as it stands before its colour work, at the canvas's size.
        const QImage cut = applyGeometry(source_, edits_.geometry);
        // A widget has no window handle until its native window exists, hence the fallback to 1.
        const qreal dpr = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 1.0;
        // The room is in device pixels: a viewport of 800×500 at a ratio of 1.5 gives 1200×750.
        // The floor of 64×64 avoids an empty preview when the viewport has hardly any size.
        const QSize room = (QSizeF(canvas_->viewport()->size()) * dpr).toSize().expandedTo(QSize(64, 64));
        const QImage preview = cut.scaled(fittedSize(cut.size(), room), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The scale tells the tool how much smaller its preview is: 1000 pixels for a cut 4000
        // wide gives 0.25. The long side comes from the uncut source, as in the full-size render,
        // so cropping doesn't change how strong a blur looks.
        colourTool(mode)->start(edits_.colour, preview, qreal(preview.width()) / cut.width(),
                                std::max(source_.width(), source_.height()));
        break;
    }
    }
    showBars(mode);
    canvas_->setFocus();
}

// Puts back the picture and layers from before the crop without an undo step. The flag is needed
// because the edits haven't changed, and present() would otherwise keep the picture it finds.
void ImageEditor::restoreCanvas() {
    canvasStale_ = true;
    const QImage* processed = processedFor(shownEdits_.colour);
    present({toolStartLayers_, edits_}, processed ? *processed : source_);
}

// Leaves the open tool without recording anything. For paint, the starting layers are read before
// stop() and then set again; for crop, picture and layers both come back through restoreCanvas().
void ImageEditor::closeSubEditor() {
    switch (mode_) {
    case EditorMode::main: return;
    case EditorMode::paint: {
        const QList<PaintLayer> start = paint_->startLayers();
        paint_->stop();
        canvas_->setLayers(start);
        break;
    }
    case EditorMode::text: text_->stop(); break;
    case EditorMode::crop:
        crop_->stop();
        restoreCanvas();
        break;
    case EditorMode::tune:
    case EditorMode::filter:
    case EditorMode::blur: colourTool(mode_)->stop(); break;
    }
    showMainPage();
}

void ImageEditor::showMainPage() { showBars(EditorMode::main); }

// Reopens a layer in the tool that fits it. Anything but text opens the paint tool as a whole,
// with no layer picked out.
void ImageEditor::editLayer(const PaintLayer& layer) {
    if (!layer.isText()) {
        openTool(EditorMode::paint);
        return;
    }
    // The text branch doesn't pass through openTool(), so it repeats the same conditions and saves
    // the starting layers itself.
    if (!loaded_ || busy_ || mode_ != EditorMode::main) return;
    toolStartLayers_ = canvas_->layers();
    selection_->select(std::nullopt);
    text_->startEditing(layer);
    showBars(EditorMode::text);
}

// The one place that changes mode_, so the mode and the visible bars stay in step. Returning to
// the main page also hands the canvas back to the layer selection.
void ImageEditor::showBars(EditorMode mode) {
    mode_ = mode;
    if (mode == EditorMode::main) {
        canvas_->setTool(selection_);
        selection_->select(selection_->selected());
    }
    const int page = pageOf_[size_t(mode)];
    // A stack is as tall as its tallest page; the hidden ones are left out.
    for (QStackedWidget* stack : {topBars_, bottomBars_}) {
        for (int i = 0; i < stack->count(); ++i)
            stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                            i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        stack->setCurrentIndex(page);
        stack->updateGeometry();
    }
}

// Closes nothing itself. With a tool open it asks to close that tool, without changes it asks to
// close the editor, and otherwise it shows the warning, whose confirm button sends the request.
void ImageEditor::requestClose() {
    if (busy_) return;
    if (mode_ != EditorMode::main) {
        Q_EMIT closeRequested(mode_);
        return;
    }
    if (!hasChanges()) {
        Q_EMIT closeRequested(EditorMode::main);
        return;
    }
    closeWarning_->setGeometry(rect());
    closeWarning_->show();
    closeWarning_->raise();
}

void ImageEditor::confirmClose() {
    closeWarning_->hide();
    Q_EMIT closeRequested(EditorMode::main);
}

void ImageEditor::dismissCloseWarning() { closeWarning_->hide(); }

// Besides showing the overlay, busy_ makes openTool(), editLayer(), requestClose() and complete()
// return early. The overlay is raised so that it covers widgets stacked above it.
void ImageEditor::setBusy(bool busy) {
    busy_ = busy;
    busyOverlay_->setGeometry(rect());
    busyOverlay_->setVisible(busy);
    if (busy) busyOverlay_->raise();
}

// Encodes the picture with its layers on the work pool and passes the bytes to onComplete_. It
// works only from the main page, so an unfinished tool can't be saved halfway. The job gets its
// own copies of image and layers, taken before the worker starts.
QCoro::Task<> ImageEditor::complete() {
    if (!loaded_ || busy_) co_return;
    if (mode_ != EditorMode::main) co_return;
    setBusy(true);
    const CallGuard guard(this);
    // The canvas holds the edited picture at full size.
    auto rendering = QtConcurrent::run(workPool(),
        [image = canvas_->image(), layers = canvas_->layers()] { return renderEditorOutput(image, layers); });
    const std::optional<QByteArray> bytes = co_await rendering;
    if (!guard) co_return;
    if (!bytes) {
        Log::w(QStringLiteral("ImageEditor: the edited picture could not be encoded"));
        setBusy(false);
        co_return;
    }
    // A missing handler counts as a failure, so the editor becomes usable again and doesn't stay
    // behind the overlay.
    const Outcome handled = onComplete_ ? onComplete_(*bytes) : Outcome::failure(QStringLiteral("no handler"));
    // The handler may have destroyed the editor, so the guard is checked again before busy_ is
    // touched.
    if (!guard) co_return;
    // After a failure the editor stays usable; after success its owner closes it.
    if (!handled.ok) setBusy(false);
}

void ImageEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    busyOverlay_->setGeometry(rect());
    closeWarning_->setGeometry(rect());
}

}  // namespace velora
