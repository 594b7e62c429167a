#pragma once

#include <cstddef>

namespace quorin::testing {

// Counts heap allocations made on this thread while it lives. The test programs replace the
// global operator new to feed it (AllocationCounter.cpp).
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    std::size_t Count() const;
    // Bytes of the largest single allocation made while it lives.
    std::size_t LargestBytes() const;

private:
    std::size_t start_;
    std::size_t outerLargest_;
};

}  // namespace quorin::testing
