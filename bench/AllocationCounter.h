#pragma once
// Counts heap allocations of the whole benchmark program, so a benchmark can report allocations
// per iteration. Include in exactly one translation unit of a benchmark program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace vc::bench {
inline std::atomic<long long> allocations{0};
}

void* operator new(std::size_t n) {
    vc::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
