// The image editor with 200 free-hand strokes over a 4000 × 3000 picture:
// "完成" (the picture and its layers drawn onto white at 2000 × 1500 and
// encoded as the 4:4:4 JPEG; aim: under 400 ms), and one repaint of the
// canvas at 1280 × 800 (aim: under 16 ms, one frame).
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_output.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace {

using namespace velora;

QImage picture() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
