#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t allocations = 0;
thread_local int counters = 0;
thread_local std::size_t largest = 0;

void* Allocate(std::size_t size) {
    if (counters > 0) {
        ++allocations;
        if (size > largest) largest = size;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace quorin::testing {

AllocationCounter::AllocationCounter() : start_(allocations), outerLargest_(largest) {
    ++counters;
    largest = 0;
}
AllocationCounter::~AllocationCounter() {
    --counters;
    if (outerLargest_ > largest) largest = outerLargest_;
}
std::size_t AllocationCounter::Count() const { return allocations - start_; }
std::size_t AllocationCounter::LargestBytes() const { return largest; }

}  // namespace quorin::testing
