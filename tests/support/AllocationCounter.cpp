/*
 * Replaces the program's global operator new and delete and keeps per-thread tallies of heap use
 * for tests. The operator new forms go through Allocate or AllocateAligned, which add to the
 * tallies only while a counter lives on the calling thread. An AllocationCounter saves the tallies
 * it finds and reports what came after. Counters may nest, but must end in the reverse order of
 * their creation, as locals do, for the saved maximum to come out right.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Not reset by a new counter: each subtracts the value it saw at its start, so an inner counter
// leaves the outer count intact.
thread_local std::size_t allocations = 0;
thread_local int counters = 0;
thread_local std::size_t largest = 0;

void* Allocate(std::size_t size) {
    if (counters > 0) {
        ++allocations;
        if (size > largest) largest = size;
    }
    // operator new must return a non-null pointer even for zero bytes, which malloc(0) need not
    // give.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (counters > 0) {
        ++allocations;
        if (size > largest) largest = size;
    }
    // Rounding up turns 40 bytes at alignment 32 into (40 + 31) / 32 * 32 = 64. Zero would stay
    // zero, so it takes one whole alignment instead. The tally keeps the size asked for, 40.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align + (size == 0 ? align : 0)))
        return memory;
    throw std::bad_alloc();
}

// The nothrow forms must report failure as null, so the exception ends here.
template <class Allocation>
void* WithoutThrowing(Allocation allocate) noexcept {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Memory from malloc and from aligned_alloc both goes back through free, so the delete forms need
// neither size nor alignment.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// Every other form too: the library's own (std::stable_sort takes its buffer with the nothrow
// form) would otherwise allocate where our delete cannot free it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return WithoutThrowing([&] { return Allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return WithoutThrowing([&] { return Allocate(size); });
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return WithoutThrowing([&] { return AllocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return WithoutThrowing([&] { return AllocateAligned(size, alignment); });
}
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

namespace quorin::testing {

AllocationCounter::AllocationCounter() : start_(allocations), outerLargest_(largest) {
    ++counters;
    largest = 0;
}
AllocationCounter::~AllocationCounter() {
    --counters;
    // The outer counter lived through the inner one's allocations too: with 100 saved and 40 seen
    // inside, largest returns to 100; with 300 seen inside, it stays 300.
    if (outerLargest_ > largest) largest = outerLargest_;
}
std::size_t AllocationCounter::Count() const { return allocations - start_; }
std::size_t AllocationCounter::LargestBytes() const { return largest; }

}  // namespace quorin::testing
