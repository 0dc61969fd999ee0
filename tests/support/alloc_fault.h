// Allocation fault injection for the unit tests. The test program is linked
// with --wrap=posix_memalign (on Windows --wrap=__mingw_aligned_malloc) and
// --wrap=malloc, so every aligned plane block and every C-heap block that the
// library's code asks for passes through here. On Windows the statically
// linked codecs' own heap blocks pass through it as well.
// Nothing fails unless a test arms a fault; faults are disarmed by the guard.
#pragma once

#include <cstddef>

namespace allocfault {

// The n-th aligned allocation from now on fails (n = 0: the next one); the
// ones after it succeed again. A negative n disarms.
void failAlignedAt(int n);
// Every malloc of exactly `bytes` bytes fails until disarmed (0 disarms).
void failMallocOfSize(std::size_t bytes);
// Aligned allocations attempted since the last reset.
long alignedCalls();
void reset();

// Disarms every fault when it leaves scope.
struct Guard {
    Guard() { reset(); }
    ~Guard() { reset(); }
};

}  // namespace allocfault
