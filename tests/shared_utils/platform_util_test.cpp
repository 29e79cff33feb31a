#include "shared/utils/platform_util.h"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace velora;

namespace {
class PlatformUtilTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformUtil::resetForTest(); }
    void TearDown() override { PlatformUtil::resetForTest(); }
    void useScreen(QSize s) {
        screen_ = s;
        PlatformUtil::setScreenReader([this] { return std::optional<QSize>(screen_); });
        PlatformUtil::initScreenInfo();
    }
    QSize screen_;
};
TEST_F(PlatformUtilTest, ScaledSizeTable) {
    struct Row {
        QSize screen;
        int w, h, minW, minH;
        QSize expected;
    } rows[] = {
        {{1920, 1080}, 968, 711, 700, 500, {968, 711}},
        {{1920, 1080}, 400, 600, 380, 560, {400, 600}},
        {{800, 600}, 400, 600, 900, 0, {720, 333}},     // minimum capped at screen − 80
        {{1440, 900}, 400, 600, 380, 560, {380, 560}},  // both sides below their minimum
        {{3840, 2160}, 968, 711, 700, 500, {1936, 1422}},
        {{1920, 1080}, 2000, 1200, 0, 0, {1840, 1000}},  // never beyond the screen less 80
    };
    for (const auto& r : rows) {
        useScreen(r.screen);
        EXPECT_EQ(PlatformUtil::scaledSize(r.w, r.h, r.minW, r.minH), r.expected)
            << r.screen.width() << "x" << r.screen.height() << " " << r.w << "x" << r.h;
    }
}

TEST_F(PlatformUtilTest, UnknownScreenUsesFullHd) {
    EXPECT_FALSE(PlatformUtil::screenSize().has_value());
    EXPECT_EQ(PlatformUtil::scaledSize(968, 711, 700, 500), QSize(968, 711));
}

TEST_F(PlatformUtilTest, ScreenEventsCallListenersOnlyOnChange) {
    useScreen({1920, 1080});
    int calls = 0;
    int second = 0;
    const int token = PlatformUtil::addScreenChangedListener([&] {
        ++calls;
        // A callback may remove another during the dispatch; the copy still calls it once.
        PlatformUtil::removeScreenChangedListener(second);
    });
    second = PlatformUtil::addScreenChangedListener([&] { ++calls; });

    PlatformUtil::refreshScreenSize();
    EXPECT_EQ(calls, 0);

    screen_ = {2560, 1440};
    PlatformUtil::refreshScreenSize();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(PlatformUtil::screenSize(), QSize(2560, 1440));

    screen_ = {1920, 1080};
    PlatformUtil::refreshScreenSize();
    EXPECT_EQ(calls, 3);  // the second listener was removed
    PlatformUtil::removeScreenChangedListener(token);
}

TEST(MyUtil, AccountNumberAndMask) {
    const QVariantMap info{{QStringLiteral("UserName"), QByteArray("velora_01")}};
    EXPECT_EQ(MyUtil::getVeloraId(info), QStringLiteral("velora_01"));
    EXPECT_EQ(MyUtil::getMaskedVeloraId(info, true), QStringLiteral("*******"));
    EXPECT_EQ(MyUtil::getMaskedVeloraId(info, false), QStringLiteral("velora_01"));
    EXPECT_EQ(MyUtil::getVeloraId({}), QString());
    EXPECT_EQ(MyUtil::getMaskedVeloraId({}, true), QString());
}

TEST(AppLifecycleUtil, ForegroundOnlyWhenResumed) {
    EXPECT_TRUE(AppLifecycleUtil::isForeground());
    AppLifecycleUtil::updateState(AppLifecycleUtil::State::Inactive);
    EXPECT_FALSE(AppLifecycleUtil::isForeground());
    AppLifecycleUtil::updateState(AppLifecycleUtil::State::Resumed);
    EXPECT_TRUE(AppLifecycleUtil::isForeground());
}

}  // namespace
