#pragma once
// Counts heap allocations of the whole benchmark program, so a benchmark can report allocations
// per iteration, and the bytes held (as the allocator hands them out), so it can report memory.
// Include in exactly one translation unit of a benchmark program.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vc::bench {
inline std::atomic<long long> allocations{0};
inline std::atomic<long long> liveBytes{0};

inline void* CountedAllocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    allocations.fetch_add(1, std::memory_order_relaxed);
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

inline void CountedFree(void* p) noexcept {
    if (!p) return;
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace vc::bench

void* operator new(std::size_t n) { return vc::bench::CountedAllocate(n); }
void* operator new[](std::size_t n) { return vc::bench::CountedAllocate(n); }
void operator delete(void* p) noexcept { vc::bench::CountedFree(p); }
void operator delete[](void* p) noexcept { vc::bench::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { vc::bench::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { vc::bench::CountedFree(p); }
