// The vector form of the single-pass oriented sharpening row, shared by the
// AVX2, FMA and AVX-512 files. Each compiles its own copy for its instruction
// set: every function here has internal linkage (an anonymous namespace, or
// static in orient_pixel.h), and only the kernel table that ORIENT_ROW_KERNELS
// defines is visible outside the file. In and out: as the generic kernels
// (orient_detail.h).
//
// A block of B registers of adjacent output pixels is finished at a time. For
// each group of four pairs the eight responses of the block are summed in
// double registers, each input value loaded once per tap and shared by the
// eight kernels: in kernel order, or, where the sums are exact, mirrored tap
// by mirrored tap. Each response is then rounded to single and the gain chain
// runs lane by lane with the operations and operand order of the scalar steps
// (orient_pixel.h). Pixels that do not fill a block take the scalar steps.
//
// A fused multiply-add of an exact double product gives the separate
// operations' double whenever the sum is a number. Among NaNs it prefers a NaN
// factor to a NaN running sum; a sum is NaN in both forms or in neither, so a
// block with a NaN response (which 16-bit input never gives) is recomputed by
// the scalar steps.
//
// A Lanes struct supplies the instruction set: D, a register of double lanes;
// F, the same number of single lanes; and the operations used below.
#pragma once

#include "frame/prim_intrin.h"

#include "sharpen/orient_detail.h"
#include "sharpen/orient_pixel.h"
#include "frame/prim_lanes.h"

namespace {

// The sums of 4 or 8 pixels to 16 bits, plus the base with saturation.
inline void store16(int16_t* out, const int16_t* base, __m128 acc) {
    const __m128i i32 = vtoInt16Range(acc);
    __m128i v = _mm_packs_epi32(i32, i32);
    if (base != nullptr) v = _mm_adds_epi16(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
}
inline void store16(int16_t* out, const int16_t* base, __m256 acc) {
    const __m256i i32 = vtoInt16Range(acc);
    __m128i v = _mm_packs_epi32(_mm256_castsi256_si128(i32), _mm256_extracti128_si256(i32, 1));
    if (base != nullptr) v = _mm_adds_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

// The largest of four 32-bit lanes.
inline int maxLane(__m128i v) {
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

// ---- 256-bit lanes: 4 pixels per register ----------------------------------------------

template <bool Fused>
struct Lanes256 {
    using D = __m256d;
    using F = __m128;
    static constexpr int kLanes = 4;
    static D zero() { return _mm256_setzero_pd(); }
    static D broadcast(const double* v) { return _mm256_broadcast_sd(v); }
    static D load(const double* p) { return _mm256_loadu_pd(p); }
    static D add(D a, D b) { return vadd(a, b); }
    static D sub(D a, D b) { return vsub(a, b); }
    static F narrow(D v) { return _mm256_cvtpd_ps(v); }
    static bool anyNaN(D v) { return Fused && _mm256_movemask_pd(_mm256_cmp_pd(v, v, _CMP_UNORD_Q)) != 0; }
    static D tap(D acc, D k, D x) { return vtap<Fused>(acc, k, x); }
    // The same with the second input or the kernel value read from memory.
    static constexpr bool kBroadcastOperand = false;
    static constexpr bool kSlots = false;
    static D addLoad(D a, const double* b) { return vadd(a, load(b)); }
    static D subLoad(D a, const double* b) { return vsub(a, load(b)); }
    static D tapAt(D acc, const double* k, D x) { return tap(acc, broadcast(k), x); }
    // Widens 4 samples; returns their magnitudes as 32-bit lanes.
    static __m128i widen4(const int16_t* s, double* d) {
        const __m128i v = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
        _mm256_storeu_pd(d, _mm256_cvtepi32_pd(v));
        return _mm_abs_epi32(v);
    }
    static double widen(const int16_t* s, double* d, int n) {
        __m128i largest = _mm_setzero_si128();
        int i = 0;
        for (; i + 4 <= n; i += 4) largest = _mm_max_epi32(largest, widen4(s + i, d + i));
        return orient::maxOf(static_cast<double>(maxLane(largest)), orient::widen(s, d, n, i));
    }
};

// ---- the row ------------------------------------------------------------------------------------

#if defined(__i386__)
// 32-bit x86 has eight vector registers: the eight sums of a block, its inputs
// and a kernel value do not fit, and the sums would go to the stack and back
// on every tap. There the taps are walked several times, each walk keeping a
// few sums in registers and storing them once at its end; each sum still takes
// the same taps in the same order. Sum C of a walk is the sum of kernel C % 8
// for register C / 8 of the block; the registers are taken one after the
// other, so that only one register of inputs is live. With the kernel value as
// a broadcast memory operand (AVX-512) a block has three registers and each
// walk keeps six sums of even kernels, or six of odd ones, in flight with the
// even (or odd) inputs of one register; otherwise a block has one register and
// a walk holds four sums, the even and odd inputs and a kernel value. With
// Slots the inputs are read from the rows' window slots: every load aligned.
template <class L, int B, bool Mirrored, bool Slots, int... Cs>
inline void walkSums(const OrientRow& r, const double* taps, int x, typename L::D (&sum)[8][B]) {
    using D = typename L::D;
    constexpr int kQ = OrientTaps::kKernelsPerGroup;
    constexpr int kS = sizeof...(Cs);
    constexpr int cs[kS] = {Cs...};
    const int n = r.set.size;
    const int a = r.set.anchor;
    D part[kS];
#pragma GCC unroll 8
    for (int s = 0; s < kS; ++s) part[s] = L::zero();
    // Pixel p of row j is at row + p * step (plain rows) or its slot at
    // slots + p * step (window slots).
    constexpr int step = Slots ? kOrientSlotDoubles : 1;
    const double* const* rows = Slots ? r.slots : r.rows;
    const int rowsToWalk = Mirrored ? n / 2 + 1 : n;
    for (int j = 0; j < rowsToWalk; ++j) {
        const double* row = rows[j] + (x + a) * step;
        const double* mirrorRow = rows[n - 1 - j] + (x - a) * step;
        const int columns = Mirrored && j == n / 2 ? n / 2 + 1 : n;
        for (int i = 0; i < columns; ++i) {
            const double* k = taps + (j * n + i) * kQ;
            const bool centre = Mirrored && 2 * (j * n + i) == n * n - 1;
#pragma GCC unroll 4
            for (int b = 0; b < B; ++b) {
                bool used = false, needEven = false, needOdd = false;
#pragma GCC unroll 8
                for (int s = 0; s < kS; ++s) {
                    used = used || cs[s] / kQ == b;
                    needEven = needEven || (cs[s] / kQ == b && cs[s] % 2 == 0);
                    needOdd = needOdd || (cs[s] / kQ == b && cs[s] % 2 == 1);
                }
                if (!used) continue;
                const D v = L::load(row + (b * L::kLanes - i) * step);
                D even = v;
                D odd = v;
                if (Mirrored && !centre) {
                    const double* m = mirrorRow + (i + b * L::kLanes) * step;
                    if (needEven) even = L::addLoad(v, m);
                    if (needOdd) odd = L::subLoad(v, m);
                }
#pragma GCC unroll 8
                for (int s = 0; s < kS; ++s) {
                    if (cs[s] / kQ == b) part[s] = L::tapAt(part[s], k + cs[s] % kQ, cs[s] % 2 == 0 ? even : odd);
                }
            }
        }
    }
#pragma GCC unroll 8
    for (int s = 0; s < kS; ++s) sum[cs[s] % kQ][cs[s] / kQ] = part[s];
}

template <class L>
constexpr int kBlockRegisters = L::kBroadcastOperand ? 3 : 1;

template <class L, int B, bool Mirrored, bool Slots>
inline void walkGroup(const OrientRow& r, const double* taps, int x, typename L::D (&sum)[8][B]) {
    if constexpr (L::kBroadcastOperand && B == 3) {
        walkSums<L, B, Mirrored, Slots, 0, 2, 4, 6, 8, 10>(r, taps, x, sum);
        walkSums<L, B, Mirrored, Slots, 12, 14, 16, 18, 20, 22>(r, taps, x, sum);
        walkSums<L, B, Mirrored, Slots, 1, 3, 5, 7, 9, 11>(r, taps, x, sum);
        walkSums<L, B, Mirrored, Slots, 13, 15, 17, 19, 21, 23>(r, taps, x, sum);
    } else if constexpr (L::kBroadcastOperand) {
        static_assert(B == 1, "blocks of one or three registers");
        walkSums<L, B, Mirrored, Slots, 0, 2, 4, 6>(r, taps, x, sum);
        walkSums<L, B, Mirrored, Slots, 1, 3, 5, 7>(r, taps, x, sum);
    } else {
        static_assert(B == 1, "blocks of one register");
        walkSums<L, B, Mirrored, Slots, 0, 1, 2, 3>(r, taps, x, sum);
        walkSums<L, B, Mirrored, Slots, 4, 5, 6, 7>(r, taps, x, sum);
    }
}

template <class L, int B, bool Mirrored>
inline void groupSums(const OrientRow& r, const double* taps, int x, typename L::D (&sum)[8][B]) {
    if constexpr (L::kSlots) {
        if (r.slots != nullptr) {
            walkGroup<L, B, Mirrored, true>(r, taps, x, sum);
            return;
        }
    }
    walkGroup<L, B, Mirrored, false>(r, taps, x, sum);
}
#else
// The eight double sums of one group for B registers of pixels from x.
// Ordered: every tap in kernel order. Mirrored (exact sums only): tap t and
// its mirror taps - 1 - t together, then the centre tap.
template <class L, int B, bool Mirrored>
inline void groupSums(const OrientRow& r, const double* taps, int x, typename L::D (&sum)[8][B]) {
    using D = typename L::D;
    constexpr int kQ = OrientTaps::kKernelsPerGroup;
    const int n = r.set.size;
    const int a = r.set.anchor;
#pragma GCC unroll 8
    for (int q = 0; q < kQ; ++q)
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) sum[q][b] = L::zero();
    const int rowsToWalk = Mirrored ? n / 2 + 1 : n;
    for (int j = 0; j < rowsToWalk; ++j) {
        const double* row = r.rows[j] + x + a;
        const double* mirrorRow = r.rows[n - 1 - j] + x - a;
        const int columns = Mirrored && j == n / 2 ? n / 2 + 1 : n;
        for (int i = 0; i < columns; ++i) {
            const int t = j * n + i;
            const double* k = taps + t * kQ;
            D even[B];
            D odd[B];
            const bool centre = Mirrored && 2 * t == n * n - 1;
#pragma GCC unroll 4
            for (int b = 0; b < B; ++b) {
                const D v = L::load(row - i + b * L::kLanes);
                if (Mirrored && !centre) {
                    const D m = L::load(mirrorRow + i + b * L::kLanes);
                    even[b] = L::add(v, m);
                    odd[b] = L::sub(v, m);
                } else {
                    even[b] = v;
                    odd[b] = v;
                }
            }
#pragma GCC unroll 8
            for (int q = 0; q < kQ; ++q) {
                const D kv = L::broadcast(k + q);
#pragma GCC unroll 4
                for (int b = 0; b < B; ++b) sum[q][b] = L::tap(sum[q][b], kv, q % 2 == 0 ? even[b] : odd[b]);
            }
        }
    }
}

#endif

// acc[b] += the pairs of one group from its sums. False, with acc unchanged,
// when a fused response is NaN.
template <class L, int B>
inline bool addSums(const OrientRow& r, const typename L::D (&sum)[8][B], typename L::F (&acc)[B]) {
    using F = typename L::F;
    constexpr int kQ = OrientTaps::kKernelsPerGroup;
    bool nan = false;
#pragma GCC unroll 8
    for (int q = 0; q < kQ; ++q)
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) nan = nan || L::anyNaN(sum[q][b]);
    if (nan) return false;
    const F threshold = vset(F(), r.threshold);
    const F scale = vset(F(), r.scale);
    const F minGain = vset(F(), r.minGain);
    const F maxGain = vset(F(), r.maxGain);
#pragma GCC unroll 4
    for (int p = 0; p < OrientTaps::kPairsPerGroup; ++p) {
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            const F e = L::narrow(sum[2 * p][b]);
            const F o = L::narrow(sum[2 * p + 1][b]);
            F gain = vadd(vabs(e), vabs(o));
            gain = vsub(gain, threshold);
            gain = vmul(gain, scale);
            gain = vthreshold<false>(gain, minGain);
            gain = vthreshold<true>(gain, maxGain);
            acc[b] = vadd(acc[b], vmul(gain, e));
        }
    }
    return true;
}

// acc[b] += the pairs of one group. False, with acc unchanged, when a fused
// response is NaN.
template <class L, int B>
inline bool addGroup(const OrientRow& r, const double* taps, int x, typename L::F (&acc)[B]) {
    using D = typename L::D;
    D sum[OrientTaps::kKernelsPerGroup][B];
    if (r.exactSums && r.taps->mirrored) {
        groupSums<L, B, true>(r, taps, x, sum);
    } else {
        groupSums<L, B, false>(r, taps, x, sum);
    }
    return addSums<L, B>(r, sum, acc);
}

template <class L, int B>
inline void rowBlock(const OrientRow& r, int x) {
    using F = typename L::F;
    const int taps = r.set.size * r.set.size;
    F acc[B];
    for (int b = 0; b < B; ++b) acc[b] = vset(F(), 0.0f);
    for (int g = 0; g * OrientTaps::kPairsPerGroup < r.set.pairs; ++g) {
        if (!addGroup<L, B>(r, r.taps->values + g * taps * OrientTaps::kKernelsPerGroup, x, acc)) {
            for (int l = 0; l < B * L::kLanes; ++l) r.out[x + l] = orient::pixel(r, x + l);
            return;
        }
    }
    for (int b = 0; b < B; ++b) {
        const int at = x + b * L::kLanes;
        store16(r.out + at, r.base == nullptr ? nullptr : r.base + at, acc[b]);
    }
}

// Writes the newest row's slots (r.newestSlots, from r.rows[0]) just ahead of
// the blocks that read them, so that the stores overlap the blocks' sums
// instead of running as a pass of their own. A row reads the slots from pixel
// -anchor to pixel n - 8 + anchor. Nothing for kernels that read no slots.
template <class L>
struct NewestSlots {
    const OrientRow& r;
    int next;  // first slot not yet written

    explicit NewestSlots(const OrientRow& row) : r(row), next(-row.set.anchor) {}

    // Every slot that a register of pixels from x reads.
    void through(int x) {
        if constexpr (L::kSlots) {
            const int end = x + r.set.anchor + 1;
            if (r.newestSlots != nullptr && end > next) {
                L::fillSlots(r.rows[0], r.newestSlots, next, end, r.n + r.set.anchor);
                next = end;
            }
        }
    }
};

// B registers per block where they fit (on 32-bit x86 the walks' own count),
// then one, then scalar pixels.
template <class L, int Wanted>
inline void orientRowVec(const OrientRow& r) {
#if defined(__i386__)
    constexpr int B = kBlockRegisters<L>;
#else
    constexpr int B = Wanted;
#endif
    NewestSlots<L> slots(r);
    int x = 0;
    for (; x + B * L::kLanes <= r.n; x += B * L::kLanes) {
        slots.through(x + (B - 1) * L::kLanes);
        rowBlock<L, B>(r, x);
    }
    for (; x + L::kLanes <= r.n; x += L::kLanes) {
        slots.through(x);
        rowBlock<L, 1>(r, x);
    }
    slots.through(r.n - L::kLanes);  // all that later rows read
    for (; x < r.n; ++x) r.out[x] = orient::pixel(r, x);
}

}  // namespace

// Defines a variant's kernels (`name`, an OrientRowKernels) from its Lanes
// struct, the number of registers per block and the slot writer (or nullptr).
#define ORIENT_ROW_KERNELS(name, LanesType, registers, fillSlots)                                      \
    namespace {                                                                                        \
    PRIM_VECTOR_ENTRY void name##Row(const OrientRow& r) { orientRowVec<LanesType, registers>(r); }    \
    PRIM_VECTOR_ENTRY double name##Widen(const int16_t* s, double* d, int n) {                          \
        return LanesType::widen(s, d, n);                                                              \
    }                                                                                                  \
    }                                                                                                  \
    extern const OrientRowKernels name = {name##Row, name##Widen, fillSlots}
