/*
 * Runs the crop, tune, filter and blur tools inside a live editor, partly through their buttons,
 * and checks what reaches the canvas, the stored edits and the undo stacks. Done turns a tool's
 * changes into one step of the main history. Cancel or back just emits closeRequested, and the
 * work is dropped once closeSubEditor is called. Colour work may finish after the click returns,
 * so the tests wait for the editor to be idle before they read its full-size result.
 */
#include "shared/widgets/image_editor/colour_tools.h"
#include "shared/widgets/image_editor/crop_tool.h"
#include "shared/widgets/image_editor/filter_presets.h"
#include "shared/widgets/image_editor/image_output.h"
#include "editor_fixture.h"

#include <QPainter>
#include <QSignalSpy>
#include <QSlider>

namespace velora::test {
namespace {

// Red on the left half, blue on the right with a white square in it, and a
// black square drawn over the blue as a layer.
class EditorToolsTest : public EditorFixture {
protected:
    // The layout is lopsided on purpose of the checks below: a wrong cut or turn puts another
    // colour at the tested pixel. The white square covers x 170 to 179 and y 60 to 69 and is the
    // bright spot whose blur is measured.
    QImage picture() const override {
        QImage image(200, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 100, 100, QColor(200, 30, 30));
        painter.fillRect(100, 0, 100, 100, QColor(30, 30, 200));
        painter.fillRect(170, 60, 10, 10, Qt::white);
        return image;
    }

    // Commits a list holding just this rectangle, so it replaces the layers there were and adds
    // one step to the main history. Tests that count steps must include it.
    void addMark() {
        PaintSettings settings;
        settings.color = Qt::black;
        settings.fill = true;
        settings.width = 1;
        editor_->commitLayers({*paintLayerFor(PaintMode::rectangle, {{120, 10}, {140, 30}}, settings)},
                              QStringLiteral("mark"));
    }

    // The bounds of the path leave out the pen width, so the mark measures exactly 20 by 20. A
    // layer must exist, because first() may not be called on an empty list.
    QRectF markBounds() const { return editor_->layers().first().path.boundingRect(); }

    // ASSERT_TRUE needs a function returning void, and a timeout leaves just this helper, not the
    // test that called it.
    void waitIdle() { ASSERT_TRUE(waitUntil([this] { return !editor_->isBusy(); })); }

    // Filter numbers are one above the preset's index, since 0 stands for no filter. An unknown
    // name also gives 0.
    int filterNamed(const QString& name) const {
        const QList<FilterPreset>& presets = filterPresets();
        for (int i = 0; i < presets.size(); ++i)
            if (presets[i].name == name) return i + 1;
        return 0;
    }
};

TEST_F(EditorToolsTest, CropToolRatiosTurnsFlipsUndoesAndResets) {
    button(QStringLiteral("toolCrop"))->click();
    ASSERT_EQ(editor_->mode(), EditorMode::crop);
    CropTool* crop = editor_->cropTool();
    button(QStringLiteral("cropRatio"))->click();
    buttonWithText(QStringLiteral("1:1"))->click();
    // The largest square in 200x100 is 100 wide, centred at x = (200 - 100) / 2 = 50.
    EXPECT_EQ(crop->crop(), QRect(50, 0, 100, 100));

    button(QStringLiteral("cropRotate"))->click();
    EXPECT_EQ(editor_->canvas()->image().size(), QSize(100, 200));
    // The turn is clockwise: in a picture 100 high, (x, y) goes to (100 - y, x), so the square
    // that began at x = 50 now begins at y = 50. The fixed ratio is dropped by the turn.
    EXPECT_EQ(crop->crop(), QRect(0, 50, 100, 100));
    EXPECT_EQ(crop->ratio(), 0);
    buttonWithText(QStringLiteral("4:3"))->click();
    // At full width 100, 4:3 gives a height of 75. Centring leaves (200 - 75) / 2 = 62.5 above,
    // which comes out as 62.
    EXPECT_EQ(crop->crop(), QRect(0, 62, 100, 75));

    const ImageGeometry before = crop->geometry();
    button(QStringLiteral("cropFlip"))->click();
    EXPECT_NE(crop->geometry(), before);
    button(QStringLiteral("cropFlip"))->click();
    EXPECT_EQ(crop->geometry(), before);
    // Undo takes back just the second flip, so the picture is still flipped once and differs from
    // the geometry saved before both.
    button(QStringLiteral("cropUndo"))->click();
    EXPECT_NE(crop->geometry(), before);
    button(QStringLiteral("cropRedo"))->click();
    EXPECT_EQ(crop->geometry(), before);

    button(QStringLiteral("cropReset"))->click();
    EXPECT_TRUE(crop->geometry().isIdentity());
    EXPECT_EQ(editor_->canvas()->image().size(), QSize(200, 100));
    button(QStringLiteral("cropDone"))->click();
    EXPECT_EQ(editor_->mode(), EditorMode::main);
    // Done with an identity geometry adds no step to the main history, whatever was tried in the
    // tool before the reset.
    EXPECT_EQ(editor_->undoStack().count(), 0);

    // A cut made is one step of the main history.
    editor_->openTool(EditorMode::crop);
    // Ratio 2 is the square one. The cut keeps source columns 50 to 149, so its first column is
    // red and its last is blue.
    crop->setRatio(2);
    button(QStringLiteral("cropDone"))->click();
    EXPECT_EQ(editor_->undoStack().count(), 1);
    EXPECT_EQ(editor_->canvas()->image().size(), QSize(100, 100));
    EXPECT_EQ(editor_->canvas()->image().pixelColor(0, 0), QColor(200, 30, 30));
    EXPECT_EQ(editor_->canvas()->image().pixelColor(99, 0), QColor(30, 30, 200));
    editor_->undoStack().undo();
    EXPECT_EQ(editor_->canvas()->image().size(), QSize(200, 100));
    EXPECT_TRUE(editor_->edits().geometry.isIdentity());
}

TEST_F(EditorToolsTest, DraggingTheFrameCutsAndCancelDropsTheCut) {
    editor_->openTool(EditorMode::crop);
    CropTool* crop = editor_->cropTool();
    EditorCanvas* canvas = editor_->canvas();
    // The bottom-right corner dragged halfway in, then the frame moved.
    const QPoint corner = canvas->mapFromScene(QPointF(200, 100));
    const QPoint middle = canvas->mapFromScene(QPointF(100, 50));
    drag(corner, middle);
    EXPECT_NEAR(crop->crop().width(), 100, 2);
    EXPECT_NEAR(crop->crop().height(), 50, 2);
    EXPECT_EQ(crop->undoStack().count(), 1);
    // The drag asks for a move of (200, 50), but a frame about 100 wide has just 100 columns left
    // on its right. It stops with right() at 199, the last column, as QRect counts its right edge
    // inclusively, while the 50 rows downwards still fit.
    drag(canvas->mapFromScene(QPointF(50, 25)), canvas->mapFromScene(QPointF(250, 75)));
    EXPECT_EQ(crop->crop().right(), 199);  // held inside the picture
    EXPECT_NEAR(crop->crop().top(), 50, 2);

    QSignalSpy closes(editor_.get(), &ImageEditor::closeRequested);
    button(QStringLiteral("cropCancel"))->click();
    ASSERT_EQ(closes.size(), 1);
    // Cancel names the mode to be closed and leaves the closing to whoever listens, hence the
    // explicit closeSubEditor call below.
    EXPECT_EQ(closes.takeFirst().at(0).value<EditorMode>(), EditorMode::crop);
    editor_->closeSubEditor();
    EXPECT_EQ(editor_->mode(), EditorMode::main);
    EXPECT_EQ(canvas->image().size(), QSize(200, 100));
    EXPECT_EQ(editor_->undoStack().count(), 0);
}

TEST_F(EditorToolsTest, StrokesStayOnWhatTheyWereDrawnOverAndResetBringsThemBack) {
    addMark();
    editor_->openTool(EditorMode::crop);
    // The mark at (120, 10) turns to x = 100 - 30 = 70 and y = 120. The cut turns with it to start
    // at y = 100, so after Done the mark lies at y = 20.
    editor_->cropTool()->setCrop(QRect(100, 0, 100, 100));
    editor_->cropTool()->rotate();
    // While cutting, the layers sit on the turned, uncut picture.
    EXPECT_EQ(markBounds(), QRectF(70, 120, 20, 20));
    button(QStringLiteral("cropDone"))->click();
    EXPECT_EQ(markBounds(), QRectF(70, 20, 20, 20));
    // (80, 30) is the middle of the mark, yet the canvas image is blue there: layers are kept
    // apart from the picture's pixels.
    EXPECT_EQ(editor_->canvas()->image().pixelColor(80, 30), QColor(30, 30, 200));

    editor_->openTool(EditorMode::crop);
    button(QStringLiteral("cropReset"))->click();
    button(QStringLiteral("cropDone"))->click();
    EXPECT_EQ(markBounds(), QRectF(120, 10, 20, 20));
    EXPECT_EQ(editor_->canvas()->image().size(), QSize(200, 100));
    // The three steps are the mark, the cut and the reset of the cut.
    EXPECT_EQ(editor_->undoStack().count(), 3);
}

TEST_F(EditorToolsTest, TuneToolPreviewsWithItsOwnHistoryAndBackDropsIt) {
    button(QStringLiteral("toolTune"))->click();
    ASSERT_EQ(editor_->mode(), EditorMode::tune);
    QStringList labels;
    for (const TuneSliderInfo& info : tuneSliders()) labels.append(info.label);
    EXPECT_EQ(labels, (QStringList{"亮度", "对比度", "饱和度", "曝光", "色相", "色温", "锐度", "褪色", "明度"}));
    ColourTool* tune = editor_->colourTool(EditorMode::tune);
    buttonWithText(QStringLiteral("对比度"))->click();
    EXPECT_EQ(tune->selectedSlider(), TuneSlider::contrast);
    auto* slider = editor_->findChild<QSlider*>(QStringLiteral("tuneSlider"));
    ASSERT_TRUE(slider);
    // The slider widget acts on the selected entry, here contrast, whereas setTuneValue names its
    // entry and needs no selection.
    slider->setValue(-30);
    tune->setTuneValue(TuneSlider::brightness, 40);
    EXPECT_EQ(tune->edits().tune[TuneSlider::contrast], -30);
    // The red ground has green at 30. Lower contrast and higher brightness both lift that channel,
    // so any value above 30 shows that the preview was worked.
    const QColor previewed = tune->lastPreview().pixelColor(10, 10);
    EXPECT_GT(previewed.green(), 30);
    button(QStringLiteral("tuneUndo"))->click();
    EXPECT_EQ(tune->edits().tune[TuneSlider::brightness], 0);
    EXPECT_EQ(tune->edits().tune[TuneSlider::contrast], -30);
    button(QStringLiteral("tuneRedo"))->click();
    EXPECT_EQ(tune->edits().tune[TuneSlider::brightness], 40);

    QSignalSpy closes(editor_.get(), &ImageEditor::closeRequested);
    button(QStringLiteral("tuneBack"))->click();
    ASSERT_EQ(closes.size(), 1);
    editor_->closeSubEditor();
    // The tool's values lived in its own edits, so the editor's stored ones are still neutral
    // after the close.
    EXPECT_TRUE(editor_->edits().colour.isNeutral());
    EXPECT_EQ(editor_->undoStack().count(), 0);

    // "完成" makes the full-size picture and one main step.
    editor_->openTool(EditorMode::tune);
    tune->setTuneValue(TuneSlider::brightness, 40);
    button(QStringLiteral("tuneDone"))->click();
    waitIdle();
    EXPECT_EQ(editor_->edits().colour.tune[TuneSlider::brightness], 40);
    EXPECT_GT(editor_->canvas()->image().pixelColor(10, 10).green(), 30);
    editor_->undoStack().undo();
    EXPECT_TRUE(editor_->edits().colour.isNeutral());
    EXPECT_EQ(editor_->canvas()->image().pixelColor(10, 10), QColor(200, 30, 30));
}

TEST_F(EditorToolsTest, FilterPreviewsAreSmallAndInTheToolsOrder) {
    button(QStringLiteral("toolFilter"))->click();
    ColourTool* filter = editor_->colourTool(EditorMode::filter);
    ASSERT_TRUE(waitUntil([filter] { return !filter->filterPreviews().isEmpty(); }));
    const QList<QImage>& previews = filter->filterPreviews();
    // One more than the presets, because the unfiltered picture comes first. That is also why
    // "1977", at index 12 among the presets, is button 13 below.
    ASSERT_EQ(previews.size(), filterPresets().size() + 1);
    for (const QImage& preview : previews) {
        EXPECT_LE(preview.width(), kFilterPreviewSide);
        EXPECT_LE(preview.height(), kFilterPreviewSide);
    }
    EXPECT_EQ(previews.first().pixelColor(10, 10), QColor(200, 30, 30));  // "无滤镜"
    QStringList shown;
    for (QAbstractButton* b : editor_->findChild<QWidget*>(QStringLiteral("filterList"))->findChildren<QAbstractButton*>())
        shown.append(b->text());
    ASSERT_EQ(shown.size(), 43);
    EXPECT_EQ(shown.first(), QStringLiteral("无滤镜"));
    EXPECT_EQ(shown[13], QStringLiteral("1977"));
    EXPECT_EQ(shown.last(), QStringLiteral("X-Pro II"));
    buttonWithText(QStringLiteral("Inkwell"))->click();
    EXPECT_EQ(filter->edits().filter, filterNamed(QStringLiteral("Inkwell")));
    button(QStringLiteral("filterBack"))->click();
    EXPECT_EQ(editor_->undoStack().count(), 0);
}

TEST_F(EditorToolsTest, TheOutputCarriesEveryEditWithTheStrokesInPlace) {
    addMark();
    editor_->openTool(EditorMode::crop);
    editor_->cropTool()->setCrop(QRect(100, 0, 100, 100));
    editor_->cropTool()->rotate();
    button(QStringLiteral("cropDone"))->click();

    editor_->openTool(EditorMode::filter);
    editor_->colourTool(EditorMode::filter)->setFilter(filterNamed(QStringLiteral("Inkwell")));
    button(QStringLiteral("filterDone"))->click();
    // Each colour tool is opened after the previous result is finished, so that it starts from an
    // idle editor.
    waitIdle();
    editor_->openTool(EditorMode::tune);
    editor_->colourTool(EditorMode::tune)->setTuneValue(TuneSlider::brightness, 50);
    button(QStringLiteral("tuneDone"))->click();
    waitIdle();
    editor_->openTool(EditorMode::blur);
    editor_->colourTool(EditorMode::blur)->setBlur(kMaxBlurStrength);
    button(QStringLiteral("blurDone"))->click();
    waitIdle();
    // Mark, cut, filter, tune and blur make one step each.
    EXPECT_EQ(editor_->undoStack().count(), 5);

    QByteArray bytes;
    editor_->setCompletionHandler([&bytes](const QByteArray& b) {
        bytes = b;
        return Outcome::success();
    });
    button(QStringLiteral("editorDone"))->click();
    ASSERT_TRUE(waitUntil([&bytes] { return !bytes.isEmpty(); }));
    const QImage out = QImage::fromData(bytes, "JPG");
    ASSERT_EQ(out.size(), QSize(100, 100));  // the blue half, turned

    // After the cut and clockwise turn, a source point (x, y) lies at (100 - y, x - 100). The mark
    // is centred at (80, 30), and the white square covers x 30 to 40 and y 70 to 80. The mark
    // stays dark although brightness was raised, as layers are drawn over the coloured picture.
    const QColor mark = out.pixelColor(80, 30);
    const QColor ground = out.pixelColor(10, 90);
    const QColor nearSquare = out.pixelColor(35, 68);  // 2 px above the white square
    EXPECT_LT(mark.lightness(), 40);
    EXPECT_LE(std::abs(ground.red() - ground.blue()), 8);                     // the filter greys
    EXPECT_GT(ground.lightness(), 55);                                        // the tune lightens
    EXPECT_GT(nearSquare.lightness(), ground.lightness() + 15);               // the blur spreads

    // The same as the pieces make it by hand.
    QImage source;
    ASSERT_TRUE(source.load(path_));
    const QImage expected = composeOutput(renderEditedPicture(source, editor_->edits()), editor_->layers());
    int worst = 0;
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3)
            worst = std::max(worst, std::abs(qGray(out.pixel(x, y)) - qGray(expected.pixel(x, y))));
    // The output went through lossy JPG, so greys sampled at every third pixel may differ by up to
    // 12 levels.
    EXPECT_LE(worst, 12);

    // Every step undoes from the main editor.
    editor_->undoStack().undo();
    waitIdle();
    EXPECT_EQ(editor_->edits().colour.blur, 0);
    while (editor_->undoStack().canUndo()) {
        editor_->undoStack().undo();
        waitIdle();
    }
    // QImage equality also compares the pixel format, so the reloaded source is converted first.
    EXPECT_EQ(editor_->canvas()->image(), source.convertToFormat(editor_->canvas()->image().format()));
}

}  // namespace
}  // namespace velora::test
