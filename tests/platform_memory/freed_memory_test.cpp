#include "platform/memory/freed_memory.h"

#include "resident_memory.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace velora {
namespace {

struct HandBackCase {
    const char* name;
    std::function<void()> handBack;
    qint64 freedAfter;  // freed once the hand-back ran
};

void PrintTo(const HandBackCase& c, std::ostream* out) { *out << c.name; }

class FreedMemory : public testing::TestWithParam<HandBackCase> {};

// What is freed after a hand-back ran (a page deleted later, a late answer's
// copy) goes back to the system too, once those frees settled.
TEST_P(FreedMemory, WhatIsFreedAfterTheHandBackGoesBackOnceSettled) {
    // Blocks below the allocator's mapping threshold come from its heap; the
    // last one made stays, holding the others off the heap's top, where
    // freeing them would hand them back by itself.
    constexpr qsizetype kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (qint64 made = 0; made <= GetParam().freedAfter; made += kBlock) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), 1, kBlock);
    }
    const std::unique_ptr<char[]> pin = std::move(blocks.back());
    blocks.pop_back();

    GetParam().handBack();
    QCoreApplication::processEvents();  // the hand-back, with nothing yet to give
    const qint64 held = test::residentBytes(false);
    ASSERT_GT(held, 0);
    blocks.clear();
    const qint64 expected = held - GetParam().freedAfter * 3 / 4;
    EXPECT_TRUE(test::waitUntil([&] { return test::residentBytes(false) < expected; }, 20000))
        << "resident " << test::residentBytes(false) << " bytes, " << held << " before the frees";
}

INSTANTIATE_TEST_SUITE_P(
    HandBacks, FreedMemory,
    testing::Values(
        // A chat left: from kWorthReturningBytes on.
        HandBackCase{"letGo", [] { returnFreedMemory(kWorthReturningBytes); }, 4 * kWorthReturningBytes},
        // Start-up over: from a megabyte on.
        HandBackCase{"startUp", [] { returnStartUpMemory(); }, qint64(8) << 20}),
    [](const testing::TestParamInfo<HandBackCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velora
