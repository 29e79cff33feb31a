/*
 * Checks layers from plain list functions up to a running editor. The first tests reorder and copy
 * layers and paint texts straight into images, with no editor involved. The fixture tests then
 * drive a real editor through mouse, keys and buttons, and look at the layers, the selection, the
 * undo stack and the final JPEG. Layer lists run from the bottom to the top, so the last entry is
 * the one in front. Scene points must be mapped to the view anew after a zoom, a scroll or a crop.
 */
#include "shared/widgets/image_editor/crop_tool.h"
#include "shared/widgets/image_editor/image_output.h"
#include "shared/widgets/image_editor/layer_selection.h"
#include "shared/widgets/image_editor/text_tool.h"
#include "editor_fixture.h"

#include <QGraphicsTextItem>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

namespace velora::test {
namespace {

QList<quint64> idsOf(const QList<PaintLayer>& layers) {
    QList<quint64> ids;
    for (const PaintLayer& layer : layers) ids.append(layer.id);
    return ids;
}

// The id is the number given plus 1000000. Expected lists go through squares() to get the same
// shift, and a lookup by id has to add it by hand.
PaintLayer square(quint64 id) {
    PaintLayer layer;
    layer.id = id + 1000000;
    layer.path.addRect(0, 0, 10, 10);
    return layer;
}

QList<PaintLayer> squares(const QList<quint64>& ids) {
    QList<PaintLayer> layers;
    for (quint64 id : ids) layers.append(square(id));
    return layers;
}

TEST(LayerOrderTest, OrderChangesMoveOneLayerAndStopAtTheEnds) {
    const QList<PaintLayer> layers{square(1), square(2), square(3), square(4)};
    struct Case {
        quint64 id;
        LayerOrder order;
        QList<quint64> expected;
    };
    // With layers 1 to 4, moving 2 forward swaps it with 3, while front takes it past 3 and 4 to
    // the end of the list. A layer already at its end stays put, and id 9, which no layer has,
    // leaves the list as it was.
    const Case cases[] = {
        {2, LayerOrder::forward, {1, 3, 2, 4}}, {2, LayerOrder::backward, {2, 1, 3, 4}},
        {2, LayerOrder::front, {1, 3, 4, 2}},   {3, LayerOrder::back, {3, 1, 2, 4}},
        {4, LayerOrder::forward, {1, 2, 3, 4}}, {1, LayerOrder::backward, {1, 2, 3, 4}},
        {9, LayerOrder::front, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(reorderLayer(layers, c.id + 1000000, c.order)), idsOf(squares(c.expected)))
            << c.id << " " << int(c.order);
}

TEST(LayerOrderTest, ACopyIsANewLayerOffsetRightAboveTheOriginal) {
    PaintLayer text = textLayerAt(TextContent{QStringLiteral("hi")}, QPointF(50, 50));
    const QList<PaintLayer> layers{square(1), text, square(3)};
    quint64 copyId = 0;
    const QList<PaintLayer> after = duplicateLayer(layers, text.id, QPointF(20, 10), &copyId);
    ASSERT_EQ(after.size(), 4);
    // The copy goes directly above its original at index 1, not to the top of the list, so square
    // 3 stays in front of both.
    EXPECT_EQ(after[2].id, copyId);
    EXPECT_NE(copyId, text.id);
    EXPECT_EQ(after[2].content, text.content);
    EXPECT_EQ(after[2].frame().boundingRect(), text.frame().boundingRect().translated(20, 10));
    // An id not in the list adds nothing and sets copyId back to 0, so the id from the call before
    // doesn't linger there.
    EXPECT_EQ(duplicateLayer(layers, 77, QPointF(1, 1), &copyId).size(), 3);
    EXPECT_EQ(copyId, 0u);
}

// The ink of a text drawn black on white: the span of columns and rows that
// are dark.
QRect inkOf(const QImage& image, int threshold = 128) {
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel. A picture with
    // nothing dark therefore returns an empty rectangle, which the caller has to check before
    // using its centre.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < threshold) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(TextLayerTest, EachAlignmentPlacesTheShortLine) {
    // The second line is short; where its ink sits tells the alignment.
    TextContent content{QStringLiteral("WWWWWWWW\nI"), 40, Qt::AlignLeft, TextBackground::none, Qt::black};
    const QRectF box = textBox(content);
    const struct {
        Qt::Alignment alignment;
        // With a tolerance of 0.08 the left case accepts centres from 0 to 0.16 of the width and
        // the right case from 0.84 to 1. The ranges don't overlap, so no alignment can pass as
        // another.
        qreal expectedCentre;  // of the short line, as a share of the box width
    } cases[] = {{Qt::AlignLeft, 0.08}, {Qt::AlignHCenter, 0.5}, {Qt::AlignRight, 0.92}};
    for (const auto& c : cases) {
        content.alignment = c.alignment;
        QImage image(box.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintText(painter, content);
        painter.end();
        // Starts 4 pixels below the middle to keep the first line's ink out, and is 4 pixels
        // shorter so that the strip ends inside the image.
        const QImage secondLine = image.copy(0, image.height() / 2 + 4, image.width(), image.height() / 2 - 4);
        const QRect ink = inkOf(secondLine);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x() / box.width(), c.expectedCentre, 0.08) << int(c.alignment);
    }
}

TEST(TextLayerTest, EachBackgroundModeRendersItsBox) {
    // Green is 160 against a red of 67, a lead of 93. The checks below ask for more than 40, which
    // leaves room for blended edges but still rules out white, grey and black.
    const QColor green(0x43, 0xA0, 0x47);
    const struct {
        TextBackground background;
        std::function<bool(QColor)> corner;  // just inside the box, away from the letters
        std::function<bool(QColor)> letters;
    } cases[] = {
        {TextBackground::none, [](QColor c) { return c == Qt::white; }, [&](QColor c) { return c.green() > c.red() + 40; }},
        {TextBackground::box, [](QColor c) { return c.lightness() < 150; }, [&](QColor c) { return c.green() > c.red() + 40; }},
        {TextBackground::inverted, [&](QColor c) { return c.green() > c.red() + 40; }, [](QColor c) { return c.lightness() > 200; }},
    };
    for (const auto& c : cases) {
        // The full block character fills its cell, so the middle of the box is sure to be ink. An
        // ordinary letter could have a gap there and show the background instead.
        const TextContent content{QStringLiteral("█"), 60, Qt::AlignLeft, c.background, green};
        const QRectF box = textBox(content);
        QImage image(box.size().toSize() + QSize(20, 20), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The shift leaves a margin of 10 pixels around the box. That puts (3, 3) outside it, and
        // the points sampled inside have to add 10 as well.
        painter.translate(10, 10);
        paintText(painter, content);
        painter.end();
        const int pad = int(textPadding(content));
        // Half the padding in from the left edge, at mid-height, lies between the edge of the box
        // and the ink.
        EXPECT_TRUE(c.corner(image.pixelColor(10 + pad / 2 + 1, 10 + int(box.height()) / 2))) << int(c.background);
        // Outside the box the picture is untouched.
        EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
        EXPECT_TRUE(c.letters(image.pixelColor(10 + int(box.width()) / 2, 10 + int(box.height()) / 2)))
            << int(c.background) << " " << image.pixelColor(10 + int(box.width()) / 2, 10 + int(box.height()) / 2).name().toStdString();
    }
}

TEST(TextLayerTest, MarkupIsDrawnAsTyped) {
    const TextContent plain{QStringLiteral("hi")};
    const TextContent markup{QStringLiteral("<b>hi</b>")};
    // If the tags were taken as markup, only a bold "hi" would remain, about as wide as the plain
    // one. Drawn as typed there are nine characters against two, so the width must more than
    // double even with the padding counted in both.
    EXPECT_GT(textBox(markup).width(), textBox(plain).width() * 2);
}

// A 400 × 300 picture, grey on the left half and blue on the right, with a
// square stroke and a text over it.
class LayerEditingTest : public EditorFixture {
protected:
    QImage picture() const override {
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 200, 300, QColor(120, 120, 120));
        painter.fillRect(200, 0, 200, 300, QColor(30, 30, 200));
        return image;
    }

    void SetUp() override {
        EditorFixture::SetUp();
        PaintSettings settings;
        settings.color = Qt::black;
        // Filled, so that a press at (80, 80), the middle of the square, meets the layer and not a
        // hollow inside.
        settings.fill = true;
        settings.width = 2;
        stroke_ = *paintLayerFor(PaintMode::rectangle, {{40, 40}, {120, 120}}, settings);
        text_ = textLayerAt(TextContent{QStringLiteral("文字"), 40, Qt::AlignLeft, TextBackground::inverted, Qt::white},
                            QPointF(300, 150));
        // Both layers go in as one commit. The tests count steps from whatever the stack holds
        // afterwards, not from zero.
        editor_->commitLayers({stroke_, text_}, QStringLiteral("setup"));
    }

    // Goes from picture coordinates to viewport pixels and rounds to whole pixels, which is why
    // checks on dragged or placed frames allow a few pixels of difference.
    QPoint viewOf(QPointF scene) const { return editor_->canvas()->mapFromScene(scene); }
    void click(QPointF scene) {
        QTest::mouseClick(editor_->canvas()->viewport(), Qt::LeftButton, {}, viewOf(scene));
    }
    const PaintLayer& layer(quint64 id) const {
        for (const PaintLayer& l : editor_->canvas()->layers())
            if (l.id == id) return l;
        // Static because the function returns a reference. An unknown id gives a default layer, so
        // the comparison that follows fails instead of the lookup.
        static const PaintLayer none;
        return none;
    }

    PaintLayer stroke_;
    PaintLayer text_;
};

// Runs each operation from the same start: act, expect one more step and the wanted result, undo,
// compare with the original layers, redo, expect the result again, undo. The cases share one
// editor, so each must be fully undone before the next begins.
TEST_F(LayerEditingTest, EveryLayerOperationIsOneStepThatUndoesAndRedoes) {
    const QPointF textCentre = text_.frame().boundingRect().center();
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
    } cases[] = {
        {"move", [&] { drag(viewOf(QPointF(80, 80)), viewOf(QPointF(100, 90))); },
         [&] { return layer(stroke_.id).path.boundingRect() == stroke_.path.boundingRect().translated(20, 10); }},
        {"rotate and scale",
         [&] {
             // The handle belongs to the selection, so the text has to be selected before it is
             // looked up. A failed ASSERT below leaves only this lambda, and the step check in the
             // loop then still runs.
             click(textCentre);
             auto* handle = editor_->findChild<QToolButton*>(QStringLiteral("layerHandleRotate"));
             ASSERT_TRUE(handle && handle->isVisible());
             EXPECT_EQ(handle->toolTip(), QStringLiteral("旋转和缩放"));
             // The handle sits on the frame's lower right corner; dragging it
             // out along the diagonal to twice the distance doubles the text.
             const QPoint from = handle->rect().center();
             const QPointF corner = text_.frame().value(2);
             // Doubling the vector from the centre to the corner keeps its direction, so the drag
             // changes the scale and not the angle. The centre stays in place, as the check
             // afterwards expects.
             const QPointF far = textCentre + (corner - textCentre) * 2;
             // Kept in global coordinates because the handle itself moves during the drag. A
             // position relative to the handle would mean another point once it has moved.
             const QPoint target = editor_->canvas()->viewport()->mapToGlobal(viewOf(far));
             QTest::mousePress(handle, Qt::LeftButton, {}, from);
             // Built by hand so that it carries the left button as held down together with the
             // global target position.
             QMouseEvent move(QEvent::MouseMove, QPointF(handle->mapFromGlobal(target)), QPointF(target),
                              Qt::NoButton, Qt::LeftButton, {});
             QApplication::sendEvent(handle, &move);
             // The handle has followed the frame by now.
             QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(target));
         },
         [&] {
             const QRectF frame = layer(text_.id).frame().boundingRect();
             // Mouse positions are whole pixels, so the factor is not exactly 2; 8 pixels of width
             // and 4 of centre shift are allowed for that.
             return std::abs(frame.width() - 2 * text_.frame().boundingRect().width()) < 8 &&
                    (frame.center() - textCentre).manhattanLength() < 4;
         }},
        {"前移", [&] { click(QPointF(80, 80)); button(QStringLiteral("layerForward"))->click(); },
         [&] { return idsOf(editor_->layers()) == QList<quint64>{text_.id, stroke_.id}; }},
        {"后移", [&] { click(textCentre); button(QStringLiteral("layerBackward"))->click(); },
         [&] { return idsOf(editor_->layers()) == QList<quint64>{text_.id, stroke_.id}; }},
        {"移到最前", [&] { click(QPointF(80, 80)); button(QStringLiteral("layerToFront"))->click(); },
         [&] { return idsOf(editor_->layers()) == QList<quint64>{text_.id, stroke_.id}; }},
        {"移到最后", [&] { click(textCentre); button(QStringLiteral("layerToBack"))->click(); },
         [&] { return idsOf(editor_->layers()) == QList<quint64>{text_.id, stroke_.id}; }},
        {"复制",
         [&] {
             click(textCentre);
             button(QStringLiteral("layerDuplicate"))->click();
             // The copy is the one selected.
             EXPECT_EQ(editor_->selection()->selected(), editor_->layers().last().id);
         },
         [&] {
             const QList<PaintLayer> layers = editor_->layers();
             return layers.size() == 3 && layers[2].content == text_.content &&
                    layers[2].frame().boundingRect().topLeft() != text_.frame().boundingRect().topLeft();
         }},
        {"删除 (bar)", [&] { click(QPointF(80, 80)); button(QStringLiteral("layerRemove"))->click(); },
         [&] { return idsOf(editor_->layers()) == QList<quint64>{text_.id}; }},
        {"删除 (handle)", [&] { click(textCentre); button(QStringLiteral("layerHandleRemove"))->click(); },
         [&] { return idsOf(editor_->layers()) == QList<quint64>{stroke_.id}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = editor_->undoStack().count();
        c.act();
        EXPECT_EQ(editor_->undoStack().count(), steps + 1);
        EXPECT_TRUE(c.done());
        editor_->undoStack().undo();
        EXPECT_EQ(idsOf(editor_->layers()), (QList<quint64>{stroke_.id, text_.id}));
        // Order alone would miss a layer that came back at the wrong place or size, so the
        // stroke's path and the text's placement are compared too.
        EXPECT_EQ(layer(stroke_.id).path, stroke_.path);
        EXPECT_EQ(layer(text_.id).placement, text_.placement);
        editor_->undoStack().redo();
        EXPECT_TRUE(c.done());
        editor_->undoStack().undo();
        // Clears the selection so that the next case doesn't start with the handles of this one
        // over the picture, where they could take its clicks.
        editor_->selection()->select(std::nullopt);
    }
}

TEST_F(LayerEditingTest, TheSelectionShowsItsHandlesAndBarInsideTheView) {
    click(QPointF(80, 80));
    ASSERT_EQ(editor_->selection()->selected(), stroke_.id);
    QWidget* bar = editor_->selection()->toolBar();
    ASSERT_TRUE(bar->isVisible());
    QStringList labels;
    // The comparison is in order, so adding, renaming or moving a button in the bar means changing
    // the list below.
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>()) labels << b->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("编辑"), QStringLiteral("前移"), QStringLiteral("后移"),
                                   QStringLiteral("移到最前"), QStringLiteral("移到最后"), QStringLiteral("复制"),
                                   QStringLiteral("删除")}));
    for (const auto& [name, label] : {std::pair{"layerHandleRemove", "删除"}, std::pair{"layerHandleEdit", "编辑"},
                                      std::pair{"layerHandleRotate", "旋转和缩放"}}) {
        auto* handle = editor_->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(handle);
        EXPECT_TRUE(handle->isVisible());
        EXPECT_EQ(handle->toolTip(), QString::fromUtf8(label));
    }
    // The top left handle follows the frame.
    auto* remove = editor_->findChild<QToolButton*>(QStringLiteral("layerHandleRemove"));
    // Corner 0 of the frame is the top left and corner 2 the lower right, which the rotate handle
    // uses. Two pixels are allowed for rounding to the view.
    EXPECT_LE((remove->geometry().center() - viewOf(stroke_.frame().value(0))).manhattanLength(), 2);

    // Dragged up against the top of the view, the bar stays in it.
    drag(viewOf(QPointF(80, 80)), viewOf(QPointF(80, -60)));
    const QRect room = editor_->canvas()->viewport()->rect();
    EXPECT_TRUE(room.contains(bar->geometry())) << bar->geometry().y();

    // A click off every layer clears the selection.
    click(QPointF(180, 250));
    EXPECT_FALSE(editor_->selection()->selected());
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(LayerEditingTest, SpaceWithADragPansInsteadOfMovingTheLayer) {
    // Zoomed in so that the picture is wider than the view and has somewhere to scroll. The anchor
    // is the point that is clicked next, and viewOf is called again afterwards because the old
    // position no longer holds.
    editor_->canvas()->zoomBy(3, viewOf(QPointF(80, 80)));
    click(QPointF(80, 80));
    ASSERT_EQ(editor_->selection()->selected(), stroke_.id);
    QScrollBar* horizontal = editor_->canvas()->horizontalScrollBar();
    const int scrolled = horizontal->value();
    const int steps = editor_->undoStack().count();
    QTest::keyPress(editor_->canvas(), Qt::Key_Space);
    // The 60 is added after mapping, in view pixels, since scroll bars count in those. In scene
    // units the distance would grow with the zoom.
    drag(viewOf(QPointF(80, 80)), viewOf(QPointF(80, 80)) + QPoint(60, 0));
    QTest::keyRelease(editor_->canvas(), Qt::Key_Space);
    EXPECT_EQ(layer(stroke_.id).path, stroke_.path);
    EXPECT_EQ(editor_->undoStack().count(), steps);
    // Dragging to the right brings out what lies to the left, so the value falls. This needs at
    // least 60 of scroll range left before the bar's minimum.
    EXPECT_EQ(horizontal->value(), scrolled - 60);
}

// Follows one text through its life: written, reopened and left alone, rewritten, undone, and
// finally emptied. Each part relies on the layer the one before it left at the end of the list.
TEST_F(LayerEditingTest, TheTextToolWritesANewTextAndRewritesOne) {
    button(QStringLiteral("toolText"))->click();
    ASSERT_EQ(editor_->mode(), EditorMode::text);
    TextTool* tool = editor_->textTool();
    ASSERT_TRUE(tool->editItem());
    // Typed on the canvas.
    tool->editItem()->setFocus();
    QTest::keyClicks(editor_->canvas(), QStringLiteral("ab c"));
    // A single click on each button moves it one choice on, from left to centred and from no
    // background to a box.
    button(QStringLiteral("textAlign"))->click();
    button(QStringLiteral("textBackground"))->click();
    button(QStringLiteral("textDone"))->click();
    ASSERT_EQ(editor_->mode(), EditorMode::main);
    ASSERT_EQ(editor_->layers().size(), 3);
    // A copy, not a reference, because the list changes several times below while these values
    // serve as the point of comparison.
    const PaintLayer written = editor_->layers().last();
    EXPECT_EQ(written.content.text, QStringLiteral("ab c"));
    EXPECT_EQ(written.content.alignment, Qt::AlignHCenter);
    EXPECT_EQ(written.content.background, TextBackground::box);
    // In the middle of the view.
    EXPECT_LE((written.frame().boundingRect().center() - QPointF(200, 150)).manhattanLength(), 4);

    // "编辑" rewrites it in place; "返回" leaves it as it was.
    click(written.frame().boundingRect().center());
    button(QStringLiteral("layerEdit"))->click();
    ASSERT_EQ(editor_->mode(), EditorMode::text);
    EXPECT_EQ(tool->content().text, QStringLiteral("ab c"));
    // The back button only asks to close: it sends a signal with the mode, and the sub-editor
    // stays open until closeSubEditor is called. The spy must exist before the click or it would
    // miss the signal.
    QSignalSpy closes(editor_.get(), &ImageEditor::closeRequested);
    button(QStringLiteral("textBack"))->click();
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.first().at(0).value<EditorMode>(), EditorMode::text);
    editor_->closeSubEditor();
    EXPECT_EQ(editor_->layers().last().content, written.content);

    editor_->editLayer(editor_->layers().last());
    // Starting from the tool's current content changes the text alone and keeps its size,
    // alignment, colour and background.
    TextContent changed = tool->content();
    changed.text = QStringLiteral("xyz");
    tool->setContent(changed);
    button(QStringLiteral("textDone"))->click();
    EXPECT_EQ(editor_->layers().last().content.text, QStringLiteral("xyz"));
    // The placement must be unchanged, so a longer or shorter text doesn't lose the position and
    // turn it was given.
    EXPECT_EQ(editor_->layers().last().placement, written.placement);
    editor_->undoStack().undo();
    EXPECT_EQ(editor_->layers().last().content.text, QStringLiteral("ab c"));

    // Emptied out, the text is gone.
    editor_->editLayer(editor_->layers().last());
    changed.text.clear();
    tool->setContent(changed);
    button(QStringLiteral("textDone"))->click();
    // Finishing with an empty text removes the layer instead of keeping an invisible one, which
    // leaves the two from the setup.
    EXPECT_EQ(editor_->layers().size(), 2);
}

TEST_F(LayerEditingTest, ATextKeepsItsPlaceThroughCropAndRotationIntoTheOutput) {
    // The text's white box sits over the blue half, centred at (300, 150).
    editor_->openTool(EditorMode::crop);
    // The crop starts at x = 200, so the text's centre moves from (300, 150) to (100, 150) in a
    // piece of 200 × 300. The clockwise turn takes (x, y) to (300 - y, x), which gives (150, 100).
    editor_->cropTool()->setCrop(QRect(200, 0, 200, 300));
    editor_->cropTool()->rotate();
    button(QStringLiteral("cropDone"))->click();
    // The crop is applied in the background, so the layers must not be read until the editor is
    // idle again.
    ASSERT_TRUE(waitUntil([this] { return !editor_->isBusy(); }));
    // The blue half turned clockwise is 300 × 200; (300, 150) lands at (150, 100).
    EXPECT_LE((layer(text_.id).frame().boundingRect().center() - QPointF(150, 100)).manhattanLength(), 1);

    QByteArray bytes;
    editor_->setCompletionHandler([&bytes](const QByteArray& b) {
        bytes = b;
        return Outcome::success();
    });
    button(QStringLiteral("editorDone"))->click();
    // The bytes arrive through the handler some time after the click, and their being there is the
    // sign that encoding has finished.
    ASSERT_TRUE(waitUntil([&bytes] { return !bytes.isEmpty(); }));
    const QImage out = QImage::fromData(bytes, "JPG");
    // At 300 × 200 the picture is below the output bound and isn't scaled, so scene coordinates
    // can be used directly as pixel positions in the JPEG.
    ASSERT_EQ(out.size(), QSize(300, 200));
    // The turned box is taller than wide; just inside its ends it is white.
    const QRectF box = layer(text_.id).frame().boundingRect();
    EXPECT_GT(box.height(), box.width());
    const QColor inBox = out.pixelColor(150, int(box.top()) + 4);
    EXPECT_GT(inBox.lightness(), 220) << inBox.name().toStdString();
    // Ten pixels left of the box is the blue half, where blue leads red by 200 - 30 = 170. Asking
    // for more than 100 leaves room for JPEG loss.
    const QColor outside = out.pixelColor(int(box.left()) - 10, 100);
    EXPECT_GT(outside.blue(), outside.red() + 100);
}

}  // namespace
}  // namespace velora::test
