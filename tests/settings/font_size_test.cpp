// The stepped font-scale slider and the font size page.
#include "settings_fixture.h"

#include "core/storage/user_storage.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "shared/preferences/font_size_provider.h"
#include "features/settings/presentation/widgets/font_size_slider.h"

#include <gtest/gtest.h>

#include <QJsonValue>
#include <QTest>

namespace velora::test {
namespace {

// These tests check how a slider position turns into one of the stored font scales, then how the
// page applies it. While a drag is under way just the slider's value moves; the release stores the
// scale, resizes the preview and, in the settings window, sends a message to the main window. The
// tests place the mouse through the slider's own xAt and read the results from the shared user
// storage and the recorded calls. Because that storage is shared, the font size has to be removed
// before each page test.
TEST(FontScaleSteps, PositionsSnapToTheElevenSteps) {
    struct Case {
        double t;
        double stored;
    };
    // The steps lie 0.09 apart, starting at 0.7. Position 0.049 is 0.49 of a step and falls back
    // to 0.7, 1/3 is 3.33 steps and gives 0.97, and 0.5 is step 5 with 1.15. Positions outside 0
    // to 1 are held at the ends. The comparison is exact, and the top value is the double just
    // below 1.6, so writing 1.6 here would fail.
    const Case cases[] = {
        {0.0, 0.7}, {0.049, 0.7}, {1.0 / 3.0, 0.97}, {0.5, 1.15}, {1.0, 1.5999999999999999},
        {-0.2, 0.7}, {1.4, 1.5999999999999999},
    };
    for (const Case& c : cases) EXPECT_EQ(font_scale_steps::valueAt(c.t), c.stored) << "t = " << c.t;
    // (1.0 - 0.7) / 0.9 is 1/3. The standard scale lies between two steps, 0.97 and 1.06.
    EXPECT_DOUBLE_EQ(font_scale_steps::fractionOf(1.0), 1.0 / 3.0);
    EXPECT_EQ(font_scale_steps::fractionOf(2.5), 1.0);  // stored values outside the range sit at an end
    EXPECT_TRUE(font_scale_steps::isStandard(1.0));
    // 0.97 is the step nearest to 1.0, so it counts as standard; 1.06, the next one up, does not.
    EXPECT_TRUE(font_scale_steps::isStandard(0.97));
    EXPECT_FALSE(font_scale_steps::isStandard(1.06));
}

class FontSizePageTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        // The page uses the shared UserStorage and not the fixture's private one, so a size stored
        // by another test would still be there.
        UserStorage::instance().preferences().remove(QStringLiteral("font_size"));
    }
    FontSizePage* openPage(ContainerRoot* into) {
        auto* page = new FontSizePage(into->container);
        into->place(page);
        into->show();
        settle();
        return page;
    }
    // Keeps the scales in the order sent and passes over other messages.
    QList<double> sentScales() const {
        QList<double> scales;
        for (const MethodCall& call : mainLog_->calls)
            if (call.method == QStringLiteral("setFontSize")) scales.append(call.arguments.toDouble());
        return scales;
    }
};

TEST_F(FontSizePageTest, WithoutAStoredValueTheThumbSitsAtTheStandardMark) {
    FontSizePage* page = openPage(root);
    EXPECT_EQ(page->slider()->value(), 1.0);
    EXPECT_DOUBLE_EQ(font_scale_steps::fractionOf(page->slider()->value()), 1.0 / 3.0);
    EXPECT_TRUE(page->slider()->standardHighlighted());
    EXPECT_EQ(page->previewPixelSize(), 16);
}

TEST_F(FontSizePageTest, ADragSendsOnceAtItsEndAndThePreviewFollowsOnlyThen) {
    FontSizePage* page = openPage(root);
    FontSizeSlider* slider = page->slider();
    const int y = FontSizeSlider::kTrackHeight / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->xAt(1.0 / 3.0), y));
    for (double t : {0.45, 0.6, 0.8, 1.0}) {
        // The move is built by hand so that it reports the left button as held while no button
        // changes, which is what a drag looks like to the slider.
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->xAt(t), y), slider->mapToGlobal(QPointF(slider->xAt(t), y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
    }
    settle();
    EXPECT_EQ(slider->value(), 1.5999999999999999);
    EXPECT_EQ(page->previewPixelSize(), 16);  // the applied scale has not changed yet
    EXPECT_TRUE(sentScales().isEmpty());

    // The release ends the drag, and this is where the value is stored and sent.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->xAt(1.0), y));
    ASSERT_TRUE(waitUntil([&] { return !sentScales().isEmpty(); }));
    settle();
    EXPECT_EQ(sentScales(), QList<double>{1.5999999999999999});
    EXPECT_EQ(UserStorage::instance().getFontSize(), 1.5999999999999999);
    // The scale enters twice: 16 * 1.6 * 1.6 is about 40.96 and rounds to 41 pixels.
    EXPECT_EQ(page->previewPixelSize(), qRound(16 * 1.5999999999999999 * 1.5999999999999999));
    EXPECT_FALSE(slider->standardHighlighted());
}

TEST_F(FontSizePageTest, ATapAtTheCurrentPlaceStillStoresAndSends) {
    FontSizePage* page = openPage(root);
    FontSizeSlider* slider = page->slider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->xAt(0.0), FontSizeSlider::kTrackHeight / 2));
    ASSERT_TRUE(waitUntil([&] { return sentScales().size() == 1; }));
    // The value is already 0.7, but an unchanged tap is not swallowed: the second one is sent as
    // well.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->xAt(0.0), FontSizeSlider::kTrackHeight / 2));
    ASSERT_TRUE(waitUntil([&] { return sentScales().size() == 2; }));
    EXPECT_EQ(sentScales(), (QList<double>{0.7, 0.7}));
    EXPECT_EQ(UserStorage::instance().getFontSize(), 0.7);
}

TEST_F(FontSizePageTest, InTheMainWindowNothingIsSent) {
    FontSizePage* page = openPage(mainRoot());
    FontSizeSlider* slider = page->slider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->xAt(0.5), FontSizeSlider::kTrackHeight / 2));
    // No message will come to wait for, so the stored value shows that the tap has been handled.
    ASSERT_TRUE(waitUntil([&] { return UserStorage::instance().getFontSize() == 1.15; }));
    settle();
    EXPECT_TRUE(mainLog_->calls.isEmpty());
    // The preview still follows: 16 * 1.15 * 1.15 is 21.16, so 21 pixels.
    EXPECT_EQ(page->previewPixelSize(), qRound(16 * 1.15 * 1.15));
}

}  // namespace
}  // namespace velora::test
