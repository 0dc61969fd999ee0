#include "support/alloc_fault.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

// The aligned allocator the library's plane blocks come from: posix_memalign
// on ELF platforms, the mingw-w64 runtime's aligned malloc on Windows.
#if defined(_WIN32)
extern "C" void* __real___mingw_aligned_malloc(std::size_t size, std::size_t alignment);
#else
extern "C" int __real_posix_memalign(void** out, std::size_t alignment, std::size_t size);
#endif
extern "C" void* __real_malloc(std::size_t size);

namespace {
std::atomic<int> g_failAligned{-1};
std::atomic<std::size_t> g_failMallocSize{0};
std::atomic<long> g_alignedCalls{0};

// Counts an aligned allocation; true when this one must fail.
bool alignedFails() {
    g_alignedCalls.fetch_add(1);
    int n = g_failAligned.load();
    if (n < 0) return false;
    g_failAligned.store(n - 1);
    return n == 0;
}
}  // namespace

#if defined(_WIN32)
extern "C" void* __wrap___mingw_aligned_malloc(std::size_t size, std::size_t alignment) {
    if (alignedFails()) return nullptr;
    return __real___mingw_aligned_malloc(size, alignment);
}
#else
extern "C" int __wrap_posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignedFails()) {
        *out = nullptr;
        return ENOMEM;
    }
    return __real_posix_memalign(out, alignment, size);
}
#endif

extern "C" void* __wrap_malloc(std::size_t size) {
    std::size_t failSize = g_failMallocSize.load();
    if (failSize != 0 && size == failSize) return nullptr;
    return __real_malloc(size);
}

namespace allocfault {
void failAlignedAt(int n) { g_failAligned.store(n); }
void failMallocOfSize(std::size_t bytes) { g_failMallocSize.store(bytes); }
long alignedCalls() { return g_alignedCalls.load(); }
void reset() {
    g_failAligned.store(-1);
    g_failMallocSize.store(0);
    g_alignedCalls.store(0);
}
}  // namespace allocfault
