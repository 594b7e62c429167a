/*
 * Checks KeyList against a plain std::vector that gets the same additions and removals, then
 * checks that a list of steady length stops allocating. Both tests draw on a pool of distinct
 * RectLayout handles, so a removal can match one entry at most. The first test compares the two
 * containers after removals, and the second counts allocations once a settling loop has run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gameplay/KeyList.h"
#include "platform/runtime/SceneNode.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

class KeyListTest : public WorldTest {
protected:
    std::vector<Handle<RectLayout>> MakeKeys(int count) {
        std::vector<Handle<RectLayout>> keys;
        for (int i = 0; i < count; ++i) keys.push_back(SceneNode::Create("Key")->AddComponent<RectLayout>());
        return keys;
    }
};

// Keys added and taken out from the oldest end, the newest end, the middle, and ones not in
// the list: after every step the list reads as a plain vector would.
TEST_F(KeyListTest, KeepsSpawnOrderWhateverIsTakenOut) {
    enum class Step { Oldest, Newest, Middle, Absent, Add };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"oldest", std::vector<Step>(30, Step::Oldest)},
        {"newest", std::vector<Step>(30, Step::Newest)},
        {"middle", std::vector<Step>(30, Step::Middle)},
        {"as play does", {Step::Oldest, Step::Add, Step::Oldest, Step::Add, Step::Add, Step::Middle, Step::Oldest,
                          Step::Absent, Step::Oldest, Step::Oldest, Step::Add, Step::Newest, Step::Oldest, Step::Add,
                          Step::Oldest, Step::Oldest, Step::Oldest, Step::Oldest, Step::Oldest, Step::Add}},
    };
    // The 30 keys added first and the six Add steps use indexes 0 to 35, so pool.back(), index 79,
    // is never in the list and can serve as the absent key.
    const std::vector<Handle<RectLayout>> pool = MakeKeys(80);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyList list;
        std::vector<Handle<RectLayout>> model;
        size_t made = 0;
        auto add = [&] {
            list.push_back(pool[made]);
            model.push_back(pool[made++]);
        };
        for (int i = 0; i < 30; ++i) add();
        for (const Step step : c.steps) {
            // front() and back() are undefined on an empty vector.
            if (model.empty()) break;
            Handle<RectLayout> gone;
            switch (step) {
                case Step::Oldest: gone = model.front(); break;
                case Step::Newest: gone = model.back(); break;
                // With 30 keys this takes index 10, which has neighbours on both sides.
                case Step::Middle: gone = model[model.size() / 3]; break;
                case Step::Absent: gone = pool.back(); break;
                // Here continue moves on to the next step, so Remove never runs with gone unset.
                case Step::Add: add(); continue;
            }
            list.Remove(gone);
            model.erase(std::remove(model.begin(), model.end(), gone), model.end());
            ASSERT_EQ(list.size(), model.size());
            ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end()));
            // Indexing is checked apart from the iterators used above.
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(list[i], model[i]) << i;
        }
    }
}

TEST_F(KeyListTest, SpawningAndHittingAtASteadyCountAllocatesNothing) {
    const std::vector<Handle<RectLayout>> keys = MakeKeys(40);
    KeyList list;
    for (size_t i = 0; i < 30; ++i) list.push_back(keys[i]);
    for (size_t i = 30; i < 200; ++i) {  // settles the storage
        list.Remove(list.front());
        // Keys are reused without duplicates: at i = 40 keys[0] returns, having left at i = 30.
        list.push_back(keys[i % keys.size()]);
    }

    testing::AllocationCounter counter;
    for (size_t i = 200; i < 2000; ++i) {
        list.Remove(list.front());
        list.push_back(keys[i % keys.size()]);
    }

    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(list.size(), 30u);
    // The list now holds the additions 1970 to 1999, so its front is keys[10].
    EXPECT_EQ(list.front(), keys[1970 % keys.size()]);
}

}  // namespace
}  // namespace quorin
