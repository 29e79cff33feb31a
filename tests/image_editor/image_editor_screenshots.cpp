// Screenshots of the image-editor window: the editor with strokes, the
// sub-editors of the paint, crop and rotate, tune, filter and blur tools, and
// the notice for a missing picture. Not a test: run it under Xvfb and look
// at the pictures.
//
//   xvfb-run -s "-screen 0 1920x1080x24" image_editor_screenshots <out-dir>
#include "app/windows/image_editor_app.h"
#include "shared/widgets/image_editor/colour_tools.h"
#include "shared/widgets/image_editor/crop_tool.h"
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "shared/widgets/image_editor/layer_selection.h"
#include "shared/widgets/image_editor/paint_tool.h"
#include "shared/widgets/image_editor/text_tool.h"

#include <QAbstractButton>
#include <QGraphicsTextItem>
#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "../support/screenshot_tool.h"
#include "test_util.h"

#include <cstdio>

using namespace velora;

namespace {

// The condition never holds, so the wait runs its full 300 and gives the window time to settle
// before it is grabbed. A failed save is just printed; the run goes on and the exit code does not
// show it.
void save(QWidget& widget, const QString& outDir, const QString& name) {
    test::waitUntil([] { return false; }, 300);
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = widget.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

// The file lives in the given temporary folder, which is deleted together with its QTemporaryDir
// object, so that object must outlast any use of the returned path.
QString samplePicture(const QTemporaryDir& dir) {
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(0x7F, 0xB8, 0xE8));
    sky.setColorAt(1, QColor(0xF4, 0xE1, 0xB0));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x3C, 0x6E, 0x47));
    painter.setPen(Qt::NoPen);
    // The centre lies below the bottom edge, so just the top of the ellipse shows, as a hill
    // rising to y = 1100 - 420 = 680.
    painter.drawEllipse(QPointF(500, 1100), 900, 420);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("sample.png"));
    image.save(path);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the QApplication is built, so the private folders are in place from the start.
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = test::outputFolder(argc, argv);
    if (!outDir) return 2;
    QTemporaryDir dir;

    ImageEditorApp editorApp(samplePicture(dir));
    editorApp.resize(800, 600);
    editorApp.show();
    ImageEditor* editor = editorApp.editor();
    // The strokes below use the sample's pixel coordinates, so the picture should be loaded before
    // they are committed.
    test::waitUntil([editor] { return editor->isLoaded(); }, 10000);
    QList<PaintLayer> layers;
    // One settings object is reused and changed between layers, so each value carries over until
    // it is set again: the width of 10 applies throughout, and the pixelated area still has the
    // hexagon's fill and opacity.
    PaintSettings settings;
    settings.width = 10;
    QList<QPointF> wave;
    // 53 points, with y swinging between 220 and 380.
    for (int x = 150; x <= 1450; x += 25) wave.append(QPointF(x, 300 + 80 * std::sin(x / 120.0)));
    layers.append(*paintLayerFor(PaintMode::freeStyle, wave, settings));
    settings.color = QColor(0xFD, 0xD8, 0x35);
    settings.arrowEnds = ArrowEnds::both;
    layers.append(*paintLayerFor(PaintMode::arrow, {{250, 650}, {800, 520}}, settings));
    settings.color = QColor(0x1E, 0x88, 0xE5);
    settings.fill = true;
    settings.opacity = 0.6;
    layers.append(*paintLayerFor(PaintMode::hexagon, {{1000, 500}, {1350, 800}}, settings));
    // The area spans the hill's edge, which runs between about y = 685 and y = 750 here, so the
    // blocks have two colours to mix.
    layers.append(*paintLayerFor(PaintMode::pixelate, {{650, 560}, {1000, 780}}, settings));
    settings.fill = false;
    settings.opacity = 1;
    settings.color = Qt::white;
    layers.append(*paintLayerFor(PaintMode::dashLine, {{900, 900}, {1500, 900}}, settings));
    editor->commitLayers(layers, QStringLiteral("sample"));
    save(editorApp, *outDir, QStringLiteral("image_editor_strokes"));

    // A text with its box, selected: the frame, its handles and the bar.
    {
        // commitLayers takes the full list, so the strokes are copied and the text is added at the
        // end.
        QList<PaintLayer> withText = editor->layers();
        withText.append(textLayerAt(TextContent{QStringLiteral("周末去海边"), 90, Qt::AlignHCenter,
                                                TextBackground::inverted, QColor(0xFB, 0x8C, 0x00)},
                                    QPointF(800, 420)));
        editor->commitLayers(withText, QStringLiteral("sample text"));
        editor->selection()->select(withText.last().id);
        save(editorApp, *outDir, QStringLiteral("image_editor_selected_layer"));
        // Clears the selection, so the frame and its handles do not show in the later pictures.
        editor->selection()->select(std::nullopt);
    }

    editor->openTool(EditorMode::text);
    {
        TextTool* text = editor->textTool();
        TextContent typed = text->content();
        typed.text = QStringLiteral("你好\n第二行文字");
        typed.background = TextBackground::box;
        typed.alignment = Qt::AlignHCenter;
        text->setContent(typed);
        // Buttons are found by object name and clicked as a user would, which opens panels that
        // have no direct call here.
        for (QAbstractButton* b : editor->findChildren<QAbstractButton*>())
            if (b->objectName() == QStringLiteral("textMoreButton")) b->click();
        text->editItem()->setFocus();
        save(editorApp, *outDir, QStringLiteral("image_editor_text"));
    }
    // Closing without Done drops the tool's work, so each tool starts from the same strokes and
    // text.
    editor->closeSubEditor();

    editor->openPaintTool();
    // Arrow mode is chosen because the choice of arrow ends is shown in that mode.
    editor->paintTool()->setMode(PaintMode::arrow);
    for (QAbstractButton* b : editor->findChildren<QAbstractButton*>())
        if (b->objectName() == QStringLiteral("paintMore")) b->click();
    editor->paintTool()->pickCustomSlot(0);
    save(editorApp, *outDir, QStringLiteral("image_editor_paint_settings"));
    editor->closeSubEditor();

    editor->openTool(EditorMode::crop);
    // The turn must come first, because rotating drops a fixed ratio. The 1600x1000 sample becomes
    // 1000x1600.
    editor->cropTool()->rotate();
    editor->cropTool()->setRatio(3);  // 4:3
    for (QAbstractButton* b : editor->findChildren<QAbstractButton*>())
        if (b->objectName() == QStringLiteral("cropRatio")) b->click();
    save(editorApp, *outDir, QStringLiteral("image_editor_crop"));
    editor->closeSubEditor();

    editor->openTool(EditorMode::tune);
    ColourTool* tune = editor->colourTool(EditorMode::tune);
    tune->setTuneValue(TuneSlider::temperature, 60);
    tune->setTuneValue(TuneSlider::contrast, 35);
    save(editorApp, *outDir, QStringLiteral("image_editor_tune"));
    editor->closeSubEditor();

    editor->openTool(EditorMode::filter);
    ColourTool* filter = editor->colourTool(EditorMode::filter);
    // The previews arrive some time after the tool opens; without the wait the list could be
    // grabbed before they are there.
    test::waitUntil([filter] { return !filter->filterPreviews().isEmpty(); }, 10000);
    filter->setFilter(9);  // Clarendon
    save(editorApp, *outDir, QStringLiteral("image_editor_filter"));
    editor->closeSubEditor();

    editor->openTool(EditorMode::blur);
    editor->colourTool(EditorMode::blur)->setBlur(60);
    save(editorApp, *outDir, QStringLiteral("image_editor_blur"));
    editor->closeSubEditor();

    // An empty path leaves no picture to load, so there is no wait for isLoaded here as there is
    // above.
    ImageEditorApp missing(QString{});
    missing.resize(800, 600);
    missing.show();
    save(missing, *outDir, QStringLiteral("image_editor_missing"));
    return 0;
}
