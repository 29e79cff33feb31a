/*
 * Checks how a pointer's points become a paint layer, how the eraser changes layers, and how
 * layers look once drawn into a picture. A table of cases sends each mode through paintLayerFor
 * and inspects the path, pen, fill and kind that come back, or expects no layer at all. The eraser
 * tests feed such layers to eraseAlong and read the cut from visibleArea, and composeOutput then
 * turns layers into pixels that can be compared with the background. The tests share just
 * constants and small helpers, so each one builds its own settings and layers.
 */
#include "shared/widgets/image_editor/image_output.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

namespace velora::test {
namespace {

// The middle point lies off the straight line from first to last, which passes x 40 at y 32.5. A
// shape spanned by press and release must ignore it, while free drawing must pass through it.
const QList<QPointF> kDrag{{10, 10}, {40, 30}, {90, 70}};

// One row of the mode table. tweak may be null and then the default settings apply. check has two
// uses: its presence says that a layer is expected, and its body inspects that layer.
struct ModeCase {
    const char* name;
    PaintMode mode;
    QList<QPointF> points;
    std::function<void(PaintSettings&)> tweak;
    std::function<void(const PaintLayer&)> check;  // none: no layer
};

// Indexes count moves as well as lines, so each new subpath shifts the positions after it by one.
QPointF element(const QPainterPath& path, int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); }

TEST(PaintLayerTest, EveryModeMakesItsLayer) {
    const QRectF dragRect(QPointF(10, 10), QPointF(90, 70));
    const QList<ModeCase> cases{
        {"move and zoom draws nothing", PaintMode::moveAndZoom, kDrag, nullptr, nullptr},
        {"the eraser makes no layer", PaintMode::eraser, kDrag, nullptr, nullptr},
        {"free drawing follows the pointer", PaintMode::freeStyle, kDrag, nullptr,
         [](const PaintLayer& l) {
             EXPECT_EQ(l.kind, PaintLayer::Kind::shape);
             ASSERT_EQ(l.path.elementCount(), 3);
             EXPECT_EQ(element(l.path, 1), QPointF(40, 30));
             EXPECT_EQ(l.pen.style(), Qt::SolidLine);
         }},
        {"a click draws a dot", PaintMode::freeStyle, {{5, 5}}, nullptr,
         [](const PaintLayer& l) { EXPECT_TRUE(l.visibleArea().contains(QPointF(5, 5))); }},
        {"arrow with its head at the end", PaintMode::arrow, kDrag, nullptr,
         [](const PaintLayer& l) {
             // Two elements make the shaft, a move and a line. Three more make the head, a move to
             // one barb, a line to the tip and a line to the other barb, so the tip is element 3.
             ASSERT_EQ(l.path.elementCount(), 5);
             EXPECT_EQ(element(l.path, 3), QPointF(90, 70));
         }},
        {"arrow with its head at the start", PaintMode::arrow, kDrag,
         [](PaintSettings& s) { s.arrowEnds = ArrowEnds::start; },
         [](const PaintLayer& l) {
             ASSERT_EQ(l.path.elementCount(), 5);
             EXPECT_EQ(element(l.path, 3), QPointF(10, 10));
         }},
        {"arrow with both heads", PaintMode::arrow, kDrag, [](PaintSettings& s) { s.arrowEnds = ArrowEnds::both; },
         [](const PaintLayer& l) {
             // The shaft takes elements 0 and 1, the end head 2 to 4 and the start head 5 to 7,
             // which puts the tips at 3 and 6.
             ASSERT_EQ(l.path.elementCount(), 8);
             EXPECT_EQ(element(l.path, 3), QPointF(90, 70));
             EXPECT_EQ(element(l.path, 6), QPointF(10, 10));
         }},
        {"line from press to release", PaintMode::line, kDrag, nullptr,
         [](const PaintLayer& l) {
             ASSERT_EQ(l.path.elementCount(), 2);
             EXPECT_EQ(element(l.path, 0), QPointF(10, 10));
             EXPECT_EQ(element(l.path, 1), QPointF(90, 70));
             EXPECT_EQ(l.pen.style(), Qt::SolidLine);
         }},
        {"a line needs a length", PaintMode::line, {{3, 3}, {3.2, 3}}, nullptr, nullptr},
        {"dashed line", PaintMode::dashLine, kDrag, nullptr,
         [](const PaintLayer& l) { EXPECT_EQ(l.pen.style(), Qt::DashLine); }},
        {"dash-dot line", PaintMode::dashDotLine, kDrag, nullptr,
         [](const PaintLayer& l) { EXPECT_EQ(l.pen.style(), Qt::DashDotLine); }},
        {"rectangle over the drag", PaintMode::rectangle, kDrag, nullptr,
         [dragRect](const PaintLayer& l) {
             EXPECT_EQ(l.path.boundingRect(), dragRect);
             EXPECT_EQ(l.fill.style(), Qt::NoBrush);
             // Without a fill just the outline is visible, so the centre (50, 40) stays outside
             // the visible area although the path encloses it.
             EXPECT_FALSE(l.visibleArea().contains(dragRect.center()));
         }},
        {"filled rectangle", PaintMode::rectangle, kDrag, [](PaintSettings& s) { s.fill = true; },
         [dragRect](const PaintLayer& l) {
             EXPECT_EQ(l.fill.color(), PaintSettings().color);
             EXPECT_TRUE(l.visibleArea().contains(dragRect.center()));
         }},
        {"circle in the drag", PaintMode::circle, kDrag, nullptr,
         [dragRect](const PaintLayer& l) {
             EXPECT_EQ(l.path.boundingRect(), dragRect);
             // The point (12, 12) is inside the drag's rectangle but outside the ellipse, which
             // tells a circle from a rectangle with the same bounds.
             EXPECT_FALSE(l.path.contains(dragRect.topLeft() + QPointF(2, 2)));
         }},
        {"hexagon with six corners", PaintMode::hexagon, kDrag, [](PaintSettings& s) { s.fill = true; },
         [dragRect](const PaintLayer& l) {
             // One move and six lines, the last of them back to the start. The drag is 80 wide and
             // 60 high around (50, 40), so the first corner is half the width to the right of the
             // centre, at (90, 40).
             EXPECT_EQ(l.path.elementCount(), 7);
             EXPECT_EQ(element(l.path, 0), QPointF(90, 40));
             EXPECT_TRUE(l.path.contains(dragRect.center()));
         }},
        {"polygon through its corners", PaintMode::polygon, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, nullptr,
         [](const PaintLayer& l) {
             EXPECT_EQ(l.path.boundingRect(), QRectF(0, 0, 100, 100));
             EXPECT_TRUE(l.path.contains(QPointF(50, 50)));
         }},
        {"a polygon needs three corners", PaintMode::polygon, {{0, 0}, {100, 0}}, nullptr, nullptr},
        {"pixelate marks a region", PaintMode::pixelate, kDrag, nullptr,
         [dragRect](const PaintLayer& l) {
             EXPECT_EQ(l.kind, PaintLayer::Kind::pixelate);
             EXPECT_EQ(l.path.boundingRect(), dragRect);
             EXPECT_EQ(l.pen.style(), Qt::NoPen);
         }},
        {"blur marks a region", PaintMode::blur, kDrag, nullptr,
         [](const PaintLayer& l) { EXPECT_EQ(l.kind, PaintLayer::Kind::blur); }},
        {"an empty region is nothing", PaintMode::blur, {{4, 4}, {4, 40}}, nullptr, nullptr},
        {"opacity and width reach the layer", PaintMode::line, kDrag,
         [](PaintSettings& s) {
             s.opacity = 0.4;
             s.width = 12;
         },
         [](const PaintLayer& l) {
             EXPECT_DOUBLE_EQ(l.opacity, 0.4);
             EXPECT_DOUBLE_EQ(l.pen.widthF(), 12);
         }},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaintSettings settings;
        if (c.tweak) c.tweak(settings);
        const std::optional<PaintLayer> layer = paintLayerFor(c.mode, c.points, settings);
        // This must be an ASSERT, since the layer is dereferenced below. A mismatch ends the whole
        // test, whereas a failed ASSERT inside a check leaves just that lambda and the loop goes
        // on.
        ASSERT_EQ(layer.has_value(), bool(c.check));
        if (c.check) {
            EXPECT_NE(layer->id, 0u);
            c.check(*layer);
        }
    }
}

TEST(PaintLayerTest, ModesAreOfferedInOrderWithTheirLabels) {
    QStringList labels;
    for (const PaintModeInfo& info : paintModes()) labels << info.label;
    EXPECT_EQ(labels, (QStringList{"缩放", "自由绘制", "箭头", "直线", "矩形", "圆形", "虚线", "点划线", "六边形",
                                   "多边形", "马赛克", "模糊", "橡皮擦"}));
    EXPECT_EQ(paintModes().first().mode, PaintMode::moveAndZoom);
    EXPECT_EQ(paintModes().last().mode, PaintMode::eraser);
}

// A red line along y 50, 6 wide, so it covers y 47 to 53. The result is dereferenced unchecked,
// which holds because the two points are 100 apart and a line needs a length.
PaintLayer horizontalStroke() {
    PaintSettings settings;
    settings.width = 6;
    settings.color = Qt::red;
    return *paintLayerFor(PaintMode::line, {{0, 50}, {100, 50}}, settings);
}

TEST(PaintLayerTest, TheEraserCutsOnlyTheCrossedPartOfAStroke) {
    const PaintLayer stroke = horizontalStroke();
    const PaintLayer region = *paintLayerFor(PaintMode::pixelate, {{40, 40}, {60, 60}}, PaintSettings());
    bool changed = false;
    // The eraser runs straight down x 50 and crosses both layers. The stroke must lose its middle
    // and stay one layer with its id and place in the list.
    const QList<PaintLayer> after = eraseAlong({stroke, region}, {{50, 20}, {50, 80}}, 10, &changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].id, stroke.id);
    const QPainterPath left = after[0].visibleArea();
    EXPECT_TRUE(left.contains(QPointF(20, 50)));
    EXPECT_TRUE(left.contains(QPointF(80, 50)));
    EXPECT_FALSE(left.contains(QPointF(50, 50)));
    // The region (and with it the picture) is not touched.
    EXPECT_EQ(after[1].path, region.path);
    EXPECT_TRUE(after[1].erased.isEmpty());

    // Drawn: the cut shows the picture beneath, the rest is still red.
    QImage background(100, 100, QImage::Format_RGB32);
    background.fill(Qt::blue);
    // Just the stroke is composed, because the pixelate region would also cover the pixel at (50,
    // 50).
    const QImage out = composeOutput(background, {after[0]});
    EXPECT_EQ(out.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(20, 50), QColor(Qt::red));
}

TEST(PaintLayerTest, AnEraserThatMissesOrCoversEverything) {
    const PaintLayer stroke = horizontalStroke();
    // Starts as true so that the check below proves eraseAlong writes false on a miss, rather than
    // leaving the flag alone. The missing path begins 30 below the stroke.
    bool changed = true;
    EXPECT_EQ(eraseAlong({stroke}, {{50, 80}, {60, 90}}, 10, &changed).size(), 1);
    EXPECT_FALSE(changed);
    // A stroke erased away entirely is dropped.
    const QList<PaintLayer> after = eraseAlong({stroke}, {{-10, 50}, {110, 50}}, 30, &changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(after.isEmpty());
}

TEST(PaintLayerTest, RegionsShowThePictureChanged) {
    // A checkerboard of 1-pixel squares: pixelating or blurring evens it out.
    QImage background(200, 200, QImage::Format_RGB32);
    // Neighbours are pure black or pure white, so an even mix comes out near 127. The limits 60
    // and 200 accept such a grey and rule out both original values, 0 and 255.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) background.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    for (PaintMode mode : {PaintMode::pixelate, PaintMode::blur}) {
        const PaintLayer region = *paintLayerFor(mode, {{50, 50}, {150, 150}}, PaintSettings());
        const QImage out = composeOutput(background, {region});
        const QColor inside = out.pixelColor(100, 100);
        EXPECT_GT(inside.red(), 60) << int(mode);
        EXPECT_LT(inside.red(), 200) << int(mode);
        // The pixel (10, 10) is 40 away from the region in both directions and must come through
        // exactly as it was.
        EXPECT_EQ(out.pixel(10, 10), background.pixel(10, 10)) << int(mode);
    }
}

}  // namespace
}  // namespace velora::test
