// The image editor with 200 free-hand strokes over a 4000 × 3000 picture:
// "完成" (the picture and its layers drawn onto white at 2000 × 1500 and
// encoded as the 4:4:4 JPEG; aim: under 400 ms), and one repaint of the
// canvas at 1280 × 800 (aim: under 16 ms, one frame).
// The colour tools: one step of a tune slider or one filter chosen, shown on
// the canvas-sized 1280 × 800 preview (aim: under 16 ms), and the full-size
// work on a worker when a tool is confirmed: tune, filter, blur, a turn and a
// cut of the 4000 × 3000 picture (aim: under 300 ms).
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/filter_presets.h"
#include "shared/widgets/image_editor/image_adjust.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "shared/widgets/image_editor/image_output.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include "bench_application.h"
#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>

namespace {

using namespace velora;

QImage picture(QSize size = QSize(4000, 3000)) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x20, 0x50, 0x90));
    gradient.setColorAt(1, QColor(0xE0, 0xB0, 0x60));
    painter.fillRect(image.rect(), gradient);
    return image;
}

QList<PaintLayer> strokes(int count) {
    QRandomGenerator random(42);
    QList<PaintLayer> layers;
    PaintSettings settings;
    settings.width = 8;
    for (int i = 0; i < count; ++i) {
        QList<QPointF> points;
        QPointF at(random.bounded(4000), random.bounded(3000));
        for (int p = 0; p < 40; ++p) {
            points.append(at);
            at += QPointF(random.bounded(60) - 30, random.bounded(60) - 30);
        }
        settings.color = QColor::fromHsv(int(random.bounded(360)), 200, 230);
        layers.append(*paintLayerFor(PaintMode::freeStyle, points, settings));
    }
    return layers;
}

void BM_DoneWith200Strokes(benchmark::State& state) {
    const QImage image = picture();
    const QList<PaintLayer> layers = strokes(200);
    for (auto _ : state) {
        const std::optional<QByteArray> jpeg = renderEditorOutput(image, layers);
        if (!jpeg) state.SkipWithError("no output");
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_DoneWith200Strokes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the zoom over the fitted view (1: the whole picture).
void BM_CanvasRepaintWith200Layers(benchmark::State& state) {
    EditorCanvas canvas;
    canvas.resize(1280, 800);
    canvas.setImage(picture());
    canvas.setLayers(strokes(200));
    canvas.show();
    QApplication::processEvents();
    canvas.fitToView();
    canvas.zoomBy(qreal(state.range(0)), QPointF(640, 400));
    QImage frame(canvas.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        canvas.viewport()->render(&painter);
    }
}
BENCHMARK(BM_CanvasRepaintWith200Layers)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tune slider off its middle (sharpness included), one moved a step at
// a time; with the argument 1 a filter is on as well.
void BM_TunePreviewStep(benchmark::State& state) {
    const QImage preview = picture(QSize(1280, 800));
    ColourEdits edits;
    for (const TuneSliderInfo& info : tuneSliders()) edits.tune[info.slider] = info.maximum / 4;
    edits.filter = int(state.range(0));
    int step = 0;
    for (auto _ : state) {
        edits.tune[TuneSlider::brightness] = step++ % 50;
        const QImage shown = applyColourEdits(preview, edits, 4000, 1280.0 / 4000);
        benchmark::DoNotOptimize(QPixmap::fromImage(shown));
    }
}
BENCHMARK(BM_TunePreviewStep)->Arg(0)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each filter in turn on the preview, as a tap on its button shows it.
void BM_FilterPreviewStep(benchmark::State& state) {
    const QImage preview = picture(QSize(1280, 800));
    ColourEdits edits;
    int step = 0;
    for (auto _ : state) {
        edits.filter = 1 + step++ % int(filterPresets().size());
        const QImage shown = applyColourEdits(preview, edits, 4000, 1280.0 / 4000);
        benchmark::DoNotOptimize(QPixmap::fromImage(shown));
    }
}
BENCHMARK(BM_FilterPreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full-size picture: tune (sharpness included), filter, the strongest
// blur, a quarter turn and a 4:3 cut.
void BM_FullApply(benchmark::State& state) {
    const QImage source = picture();
    ImageEdits edits;
    for (const TuneSliderInfo& info : tuneSliders()) edits.colour.tune[info.slider] = info.maximum / 4;
    edits.colour.filter = 5;
    edits.colour.blur = kMaxBlurStrength;
    edits.geometry = withCrop(rotatedClockwise({}, source.size()), source.size(), QRect(0, 500, 3000, 2250));
    for (auto _ : state) benchmark::DoNotOptimize(renderEditedPicture(source, edits));
}
BENCHMARK(BM_FullApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    bench::Application<QApplication> app(argc, argv);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_DoneWith200Strokes", "image editor: 完成 with 200 strokes, 4000 × 3000", "real_time", "ms", 400},
                  {"BM_CanvasRepaintWith200Layers/1", "image editor: canvas repaint, 200 layers, fitted", "real_time", "ms", 16},
                  {"BM_CanvasRepaintWith200Layers/40", "image editor: canvas repaint, 200 layers, zoomed", "real_time", "ms", 16},
                  {"BM_TunePreviewStep/0", "image editor: tune preview step", "real_time", "ms", 16},
                  {"BM_TunePreviewStep/12", "image editor: tune preview step with a filter", "real_time", "ms", 16},
                  {"BM_FilterPreviewStep", "image editor: filter preview step", "real_time", "ms", 16},
                  {"BM_FullApply", "image editor: full-size colour and geometry apply", "real_time", "ms", 300}}))
        return 1;
    return velora::bench::exitStatus();
}
