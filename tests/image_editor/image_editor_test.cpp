/*
 * Tests the main editor and its paint tool: the undo history, the close warning, drawing and
 * panning with the mouse, and handing over the finished picture. Strokes come either straight from
 * commitLayers or from simulated drags and clicks on the canvas. The editor does not close itself:
 * it emits closeRequested with the mode concerned, and the tests then play the owner and call
 * closeSubEditor where a tool is to end. Strokes made in the paint tool have their own undo and
 * become a single main step on Done.
 */
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "shared/widgets/image_editor/paint_tool.h"
#include "editor_fixture.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace velora::test {
namespace {

class ImageEditorTest : public EditorFixture {
protected:
    QImage picture() const override {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(0x30, 0x60, 0x90));
        return image;
    }

    // Returns the current layers plus one line, because commitLayers takes the complete list.
    // Committing the result therefore adds exactly one layer and one step.
    QList<PaintLayer> oneStroke() {
        QList<PaintLayer> layers = editor_->layers();
        layers.append(*paintLayerFor(PaintMode::line, {{0, 0}, {50, 50}}, PaintSettings()));
        return layers;
    }
};

// 1001 commits against a limit of 1000 steps: the oldest step is discarded but its layer stays, so
// undoing as far as possible ends at one layer rather than none.
TEST_F(ImageEditorTest, HistoryKeepsAThousandSteps) {
    for (int step = 0; step < 1001; ++step) editor_->commitLayers(oneStroke(), QStringLiteral("step"));
    EXPECT_EQ(editor_->undoStack().count(), 1000);
    EXPECT_EQ(editor_->layers().size(), 1001);
    while (editor_->undoStack().canUndo()) editor_->undoStack().undo();
    // The first step fell out of the history.
    EXPECT_EQ(editor_->layers().size(), 1);
    // The start can no longer be reached by undo, so the editor must still count as changed even
    // though its undo stack is at the bottom.
    EXPECT_TRUE(editor_->hasChanges());
    editor_->undoStack().redo();
    EXPECT_EQ(editor_->layers().size(), 2);
}

TEST_F(ImageEditorTest, ClosingWarnsOnlyWithChanges) {
    QSignalSpy closes(editor_.get(), &ImageEditor::closeRequested);
    // With nothing changed, cancel goes straight to the request without a warning.
    button(QStringLiteral("editorCancel"))->click();
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.takeFirst().at(0).value<EditorMode>(), EditorMode::main);
    EXPECT_FALSE(editor_->isCloseWarningShown());

    editor_->commitLayers(oneStroke(), QStringLiteral("step"));
    button(QStringLiteral("editorCancel"))->click();
    EXPECT_TRUE(editor_->isCloseWarningShown());
    EXPECT_EQ(closes.size(), 0);
    for (const QString& text : {QStringLiteral("关闭编辑器？"), QStringLiteral("确定要关闭图片编辑器吗？您的更改将不会保存。")}) {
        bool found = false;
        // Visibility is checked as well as the text, since a hidden label is still found among the
        // children.
        for (QLabel* label : editor_->findChildren<QLabel*>()) found |= label->text() == text && label->isVisible();
        EXPECT_TRUE(found) << text.toStdString();
    }
    button(QStringLiteral("closeWarningCancel"))->click();
    EXPECT_FALSE(editor_->isCloseWarningShown());
    // Turning down the warning must not let a close request through.
    EXPECT_EQ(closes.size(), 0);

    button(QStringLiteral("editorCancel"))->click();
    EXPECT_EQ(button(QStringLiteral("closeWarningConfirm"))->text(), QStringLiteral("确定"));
    button(QStringLiteral("closeWarningConfirm"))->click();
    EXPECT_FALSE(editor_->isCloseWarningShown());
    // Confirming just sends the request. The editor keeps its stroke, which is why the test can
    // undo it next.
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.takeFirst().at(0).value<EditorMode>(), EditorMode::main);

    // Undone back to the start: nothing to lose.
    editor_->undoStack().undo();
    button(QStringLiteral("editorCancel"))->click();
    EXPECT_FALSE(editor_->isCloseWarningShown());
    EXPECT_EQ(closes.size(), 1);
}

TEST_F(ImageEditorTest, PaintToolDrawsAndDoneIsOneStep) {
    button(QStringLiteral("toolPaint"))->click();
    ASSERT_EQ(editor_->mode(), EditorMode::paint);
    EXPECT_EQ(editor_->paintTool()->mode(), PaintMode::freeStyle);
    EXPECT_TRUE(buttonWithText(QStringLiteral("自由绘制"))->isChecked());

    // Positions are in the canvas viewport, not in picture pixels.
    drag({300, 250}, {420, 330});
    ASSERT_EQ(editor_->layers().size(), 1);
    EXPECT_EQ(editor_->layers().first().pen.style(), Qt::SolidLine);
    buttonWithText(QStringLiteral("矩形"))->click();
    drag({320, 260}, {440, 340});
    ASSERT_EQ(editor_->layers().size(), 2);
    // A rectangle path has five elements: the starting move and four lines, the last one back to
    // the start.
    EXPECT_EQ(editor_->layers().last().path.elementCount(), 5);
    // This is the paint tool's own undo. It works stroke by stroke, while the main stack gets its
    // step at Done.
    button(QStringLiteral("paintUndo"))->click();
    EXPECT_EQ(editor_->layers().size(), 1);
    button(QStringLiteral("paintRedo"))->click();
    EXPECT_EQ(editor_->layers().size(), 2);

    // Move and zoom: the left button drags the canvas.
    buttonWithText(QStringLiteral("缩放"))->click();
    drag({300, 250}, {360, 300});
    EXPECT_EQ(editor_->layers().size(), 2);

    button(QStringLiteral("paintDone"))->click();
    EXPECT_EQ(editor_->mode(), EditorMode::main);
    EXPECT_EQ(editor_->layers().size(), 2);
    // Two strokes remain but they form one step, so a single undo removes both.
    EXPECT_EQ(editor_->undoStack().count(), 1);
    editor_->undoStack().undo();
    EXPECT_TRUE(editor_->layers().isEmpty());
}

// One stroke is committed before the tool opens, to show that closing drops the tool's strokes and
// keeps the earlier one.
TEST_F(ImageEditorTest, SubEditorCloseAsksItsOwnerAndDropsItsStrokes) {
    editor_->commitLayers(oneStroke(), QStringLiteral("step"));
    QSignalSpy closes(editor_.get(), &ImageEditor::closeRequested);
    editor_->openPaintTool();
    drag({300, 250}, {420, 330});
    ASSERT_EQ(editor_->layers().size(), 2);
    button(QStringLiteral("paintCancel"))->click();
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.takeFirst().at(0).value<EditorMode>(), EditorMode::paint);
    // The request alone changes nothing: the tool stays open until closeSubEditor is called.
    EXPECT_EQ(editor_->mode(), EditorMode::paint);
    editor_->closeSubEditor();
    EXPECT_EQ(editor_->mode(), EditorMode::main);
    EXPECT_EQ(editor_->layers().size(), 1);
    EXPECT_EQ(editor_->undoStack().count(), 1);
}

TEST_F(ImageEditorTest, OtherButtonsAndSpacePanInsteadOfDrawing) {
    editor_->openPaintTool();
    EditorCanvas* canvas = editor_->canvas();
    // Zooming in makes the picture larger than the view, so the scroll bar has room to move by the
    // full 100.
    canvas->zoomBy(3, QPointF(400, 300));
    QScrollBar* horizontal = canvas->horizontalScrollBar();
    const int before = horizontal->value();
    // The picture follows the pointer, so dragging 100 to the left raises the scroll value by 100.
    drag({400, 300}, {300, 300}, Qt::RightButton);
    EXPECT_EQ(horizontal->value(), before + 100);
    EXPECT_TRUE(editor_->layers().isEmpty());

    // The key is held down across the drag, and the opposite movement brings the scroll bar back
    // to where it began.
    canvas->setFocus();
    QTest::keyPress(canvas, Qt::Key_Space);
    drag({300, 300}, {400, 300});
    QTest::keyRelease(canvas, Qt::Key_Space);
    EXPECT_EQ(horizontal->value(), before);
    EXPECT_TRUE(editor_->layers().isEmpty());

    // The same left drag without the space key draws, which shows that the panning ended with the
    // key's release.
    drag({300, 300}, {400, 300});
    EXPECT_EQ(editor_->layers().size(), 1);
}

TEST_F(ImageEditorTest, AFailedHandOverKeepsTheEditorUsable) {
    int handed = 0;
    editor_->setCompletionHandler([&](const QByteArray& bytes) {
        ++handed;
        // FF D8 are the two bytes that begin every JPEG stream.
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
        // Busy while the output is made and handed over (a small picture
        // can be ready before the click returns).
        EXPECT_TRUE(editor_->isBusy());
        // A failed outcome must end the busy state and leave the editor open, so that the user's
        // work can still be changed or handed over again.
        return Outcome::failure(QStringLiteral("disk full"));
    });
    button(QStringLiteral("editorDone"))->click();
    ASSERT_TRUE(waitUntil([&] { return handed == 1; }));
    EXPECT_FALSE(editor_->isBusy());
    editor_->openPaintTool();
    EXPECT_EQ(editor_->mode(), EditorMode::paint);
}

TEST_F(ImageEditorTest, PolygonByClicksAndTheSettingsPanel) {
    editor_->openPaintTool();
    buttonWithText(QStringLiteral("多边形"))->click();
    QWidget* viewport = editor_->canvas()->viewport();
    // Three corners do not finish the shape, so no layer exists until a click lands near the first
    // corner. The closing click is one pixel off in each direction, so it tests the tolerance too.
    for (QPoint p : {QPoint(300, 250), QPoint(420, 250), QPoint(420, 330)}) QTest::mouseClick(viewport, Qt::LeftButton, {}, p);
    EXPECT_TRUE(editor_->layers().isEmpty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(301, 251));  // back at the first corner
    ASSERT_EQ(editor_->layers().size(), 1);
    // One move, two lines and the closing line back to the start make four elements; the closing
    // click does not add a corner of its own.
    EXPECT_EQ(editor_->layers().first().path.elementCount(), 4);

    // The arrow ends show in the arrow mode only.
    for (QAbstractButton* b : editor_->findChildren<QAbstractButton*>()) {
        // The button exists in each mode and is just hidden, so the test looks at its visibility
        // rather than its presence.
        if (b->text() == QStringLiteral("双向箭头")) {
            EXPECT_FALSE(b->isVisible());
        }
    }
    buttonWithText(QStringLiteral("箭头"))->click();
    buttonWithText(QStringLiteral("双向箭头"))->click();
    EXPECT_EQ(editor_->paintTool()->settings().arrowEnds, ArrowEnds::both);

    button(QStringLiteral("paintMore"))->click();
    auto* fill = editor_->findChild<QAbstractButton*>(QStringLiteral("paintFill"));
    ASSERT_TRUE(fill && fill->isVisible());
    EXPECT_EQ(fill->text(), QStringLiteral("填充"));
    fill->click();
    EXPECT_TRUE(editor_->paintTool()->settings().fill);

    // A custom slot keeps the colour in use, then brings it back.
    PaintSettings settings = editor_->paintTool()->settings();
    settings.color = QColor(0x12, 0x34, 0x56);
    editor_->paintTool()->setSettings(settings);
    // The first click on an empty slot stores the current colour. Names count from 1 and indexes
    // from 0, so paintCustom2 is customColor(1).
    button(QStringLiteral("paintCustom2"))->click();
    EXPECT_EQ(editor_->paintTool()->customColor(1), QColor(0x12, 0x34, 0x56));
    // Switches to another colour first, so that the second click visibly restores the stored one.
    settings.color = Qt::black;
    editor_->paintTool()->setSettings(settings);
    button(QStringLiteral("paintCustom2"))->click();
    EXPECT_EQ(editor_->paintTool()->settings().color, QColor(0x12, 0x34, 0x56));
    // A slot not yet used still shows its placeholder text.
    EXPECT_EQ(button(QStringLiteral("paintCustom3"))->text(), QStringLiteral("自定义3"));
}

}  // namespace
}  // namespace velora::test
