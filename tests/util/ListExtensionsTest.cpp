/*
 * Pins down how ListExtensions::Shuffle orders a list, how many random draws it takes and which
 * kinds of list it accepts. Random is one stream shared by the tests and the shuffle, so a test
 * seeds it, shuffles, and compares the order or the next draw with what the same seed gives
 * elsewhere. The seed has to come right before the calls it governs, because a draw in between
 * shifts all that follow.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/Random.h"
#include "support/WorldTest.h"
#include "util/ListExtensions.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

using ListExtensionsTest = testing::WorldTest;

// Gives 0 to count - 1, so each value also names its starting index. `count` must not be negative,
// as the cast would turn it into a huge size.
std::vector<int> Iota(int count) {
    std::vector<int> list(static_cast<size_t>(count));
    std::iota(list.begin(), list.end(), 0);
    return list;
}

TEST_F(ListExtensionsTest, ShuffleKeepsEveryElementAndMovesThem) {
    Random::SetSeed(11);
    for (int count : {2, 3, 10, 100}) {
        SCOPED_TRACE(count);
        const std::vector<int> original = Iota(count);
        std::vector<int> list = original;
        bool changedOnce = false;
        // One shuffle may leave a short list as it was, so a change is asked for only once in 20
        // rounds. With fair odds two elements would match the original every time about once in a
        // million runs.
        for (int round = 0; round < 20; ++round) {
            ListExtensions::Shuffle(list);
            EXPECT_THAT(list, UnorderedElementsAreArray(original));
            changedOnce = changedOnce || list != original;
        }
        EXPECT_TRUE(changedOnce);
    }
}

// The draws a shuffle from the end takes: for i from n - 1 down to 1, one j in [0, i].
TEST_F(ListExtensionsTest, ShuffleSwapsFromTheEndWithOneDrawPerIndex) {
    for (uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        Random::SetSeed(seed);
        std::vector<int> expected = Iota(8);
        for (int i = 7; i > 0; --i) std::swap(expected[i], expected[Random::Range(0, i + 1)]);
        // Marks where the stream stands after the seven draws; the shuffle below must leave it at
        // the same place.
        const int nextDraw = Random::Range(0, 1000);

        Random::SetSeed(seed);
        std::vector<int> list = Iota(8);
        ListExtensions::Shuffle(list);
        EXPECT_EQ(list, expected);
        EXPECT_EQ(Random::Range(0, 1000), nextDraw) << "seven draws for eight elements, no more";
    }
}

TEST_F(ListExtensionsTest, ATwoElementListIsSwappedOnAboutHalfTheCalls) {
    Random::SetSeed(3);
    std::vector<std::string> pair = {"a", "b"};
    int swapped = 0;
    int kept = 0;
    std::vector<std::string> before;
    for (int call = 0; call < 2000; ++call) {
        // The pair carries over from call to call, so a swap is judged against the order just
        // before it, not against "a", "b".
        before = pair;
        ListExtensions::Shuffle(pair);
        ASSERT_THAT(pair, UnorderedElementsAreArray(before));
        (pair == before ? kept : swapped) += 1;
    }
    // Fair odds give 1000 +- 22 (one standard deviation); the seed makes the count fixed.
    EXPECT_GT(swapped, 900);
    EXPECT_GT(kept, 900);
}

TEST_F(ListExtensionsTest, EmptyAndOneElementListsStayAsTheyAreAndTakeNoDraw) {
    Random::SetSeed(5);
    const int firstDraw = Random::Range(0, 1000);
    // Seeding again rewinds the stream, so a draw taken by either shuffle would make the last
    // check see the second number instead of the first.
    Random::SetSeed(5);

    std::vector<int> empty;
    ListExtensions::Shuffle(empty);
    std::vector<int> one = {42};
    ListExtensions::Shuffle(one);

    EXPECT_TRUE(empty.empty());
    EXPECT_THAT(one, ElementsAre(42));
    EXPECT_EQ(Random::Range(0, 1000), firstDraw);
}

TEST_F(ListExtensionsTest, ShuffleTakesAnyRandomAccessList) {
    // Every kind of list takes the draws a vector takes: the same seed, the same order.
    Random::SetSeed(9);
    std::vector<int> reference = Iota(6);
    ListExtensions::Shuffle(reference);
    ASSERT_NE(reference, Iota(6)) << "this seed moves something";

    Random::SetSeed(9);
    std::array<int, 6> fixed = {0, 1, 2, 3, 4, 5};
    ListExtensions::Shuffle(fixed);
    EXPECT_THAT(fixed, ElementsAreArray(reference));

    Random::SetSeed(9);
    std::deque<int> queue = {0, 1, 2, 3, 4, 5};
    ListExtensions::Shuffle(queue);
    EXPECT_THAT(queue, ElementsAreArray(reference));

    // A span shuffles its part of the list only.
    std::vector<int> list = Iota(10);
    // Indices 3 to 6 are shuffled; the checks on both sides compare exact order, so a write
    // outside the span shows.
    ListExtensions::Shuffle(std::span(list).subspan(3, 4));
    EXPECT_THAT(std::vector<int>(list.begin() + 3, list.begin() + 7), UnorderedElementsAreArray({3, 4, 5, 6}));
    EXPECT_THAT(std::vector<int>(list.begin(), list.begin() + 3), ElementsAre(0, 1, 2));
    EXPECT_THAT(std::vector<int>(list.begin() + 7, list.end()), ElementsAre(7, 8, 9));

    // Move-only elements are swapped, never copied.
    std::vector<std::unique_ptr<int>> owned;
    for (int i = 0; i < 5; ++i) owned.push_back(std::make_unique<int>(i));
    ListExtensions::Shuffle(owned);
    std::vector<int> values;
    for (const auto& value : owned) values.push_back(*value);
    EXPECT_THAT(values, UnorderedElementsAreArray(Iota(5)));

    // A vector<bool> hands out proxy objects instead of bool references, so the swap has to work
    // through those too.
    std::vector<bool> flags = {true, false, false, false};
    ListExtensions::Shuffle(flags);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 1);
}

}  // namespace
}  // namespace quorin
