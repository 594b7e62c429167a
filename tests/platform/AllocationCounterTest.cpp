#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "support/AllocationCounter.h"

namespace quorin {
namespace {

// Where the test's allocations are kept, so that the optimiser must really make them.
void* volatile kept = nullptr;

// The counter replaces the global allocation functions; every form the standard library may
// call must allocate where the replaced delete can free it, or the sanitizer build stops at the
// first library call that uses another form.
TEST(AllocationCounterTest, CountsEveryFormOfAllocationAndFreesWhatItGave) {
    std::vector<int> values(1000);
    for (int i = 0; i < 1000; ++i) values[i] = (i * 7919) % 1000;
    testing::AllocationCounter counter;
    std::stable_sort(values.begin(), values.end());  // its buffer comes from the nothrow form
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    struct alignas(64) Wide {
        char bytes[64];
    };
    Wide* wide = new Wide;
    kept = wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % alignof(Wide), 0u);
    delete wide;
    int* number = new (std::nothrow) int(3);
    kept = number;
    delete number;
    EXPECT_GE(counter.Count(), 3u);
}

}  // namespace
}  // namespace quorin
