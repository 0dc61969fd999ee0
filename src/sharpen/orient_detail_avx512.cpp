// The single-pass oriented sharpening row with AVX-512 (compiled with AVX-512
// F, BW, DQ and VL): 8 pixels per register, two registers per block (on 32-bit
// x86 three, summed in several walks that read the rows' window slots), each
// tap one fused multiply-add of an exact double product.
#include "sharpen/orient_detail_vec.h"

namespace {

struct Lanes512 {
    using D = __m512d;
    using F = __m256;
    static constexpr int kLanes = 8;
    static D zero() { return _mm512_setzero_pd(); }
    static D broadcast(const double* v) { return _mm512_set1_pd(*v); }
    static D load(const double* p) { return _mm512_loadu_pd(p); }
    static D add(D a, D b) {
        D r;
        asm("vaddpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
        return r;
    }
    static D sub(D a, D b) {
        D r;
        asm("vsubpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
        return r;
    }
    static F narrow(D v) { return _mm512_cvtpd_ps(v); }
#if defined(__i386__)
    // The 32-bit walks reload their inputs several times per tap; reading
    // them from window slots makes every one of those loads aligned.
    static constexpr bool kSlots = true;
#else
    static constexpr bool kSlots = false;
#endif
    static bool anyNaN(D v) { return _mm512_cmp_pd_mask(v, v, _CMP_UNORD_Q) != 0; }
    static D tap(D acc, D k, D x) { return vtap512(acc, k, x); }
#if defined(__i386__)
    // The same with the second input, or the kernel value broadcast, read
    // from memory: no register held for it (32-bit x86 has eight).
    struct Block {
        double v[kLanes];
    };
    static constexpr bool kBroadcastOperand = true;
    static D addLoad(D a, const double* b) {
        D r;
        asm("vaddpd %2, %1, %0" : "=v"(r) : "v"(a), "m"(*reinterpret_cast<const Block*>(b)));
        return r;
    }
    static D subLoad(D a, const double* b) {
        D r;
        asm("vsubpd %2, %1, %0" : "=v"(r) : "v"(a), "m"(*reinterpret_cast<const Block*>(b)));
        return r;
    }
    static D tapAt(D acc, const double* k, D x) {
        asm("vfmadd231pd %2%{1to8%}, %1, %0" : "+v"(acc) : "v"(x), "m"(*k));
        return acc;
    }
    // Slots [p, end) from src, whose doubles below limit may be read. Eight
    // slots at a time are shifted out of two registers: one load per eight
    // slots instead of eight, most of which would span two cache lines.
    template <int S>
    static void storeShifted(double* slot, __m512i low, __m512i high) {
        _mm512_store_si512(slot + S * kOrientSlotDoubles, _mm512_alignr_epi64(high, low, S));
    }
    static void fillSlots(const double* src, double* slots, int p, int end, int limit) {
        constexpr int k = kOrientSlotDoubles;
        if (p + k <= end && p + 2 * k <= limit) {
            __m512i low = _mm512_loadu_si512(src + p);
            for (; p + k <= end && p + 2 * k <= limit; p += k) {
                const __m512i high = _mm512_loadu_si512(src + p + k);
                double* slot = slots + p * k;
                storeShifted<0>(slot, low, high);
                storeShifted<1>(slot, low, high);
                storeShifted<2>(slot, low, high);
                storeShifted<3>(slot, low, high);
                storeShifted<4>(slot, low, high);
                storeShifted<5>(slot, low, high);
                storeShifted<6>(slot, low, high);
                storeShifted<7>(slot, low, high);
                low = high;
            }
        }
        for (; p < end; ++p) _mm512_store_pd(slots + p * k, _mm512_loadu_pd(src + p));
    }
#endif
    // 8 samples per step; the magnitudes' maximum is kept in 32-bit lanes.
    static double widen(const int16_t* s, double* d, int n) {
        __m256i largest = _mm256_setzero_si256();
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
            _mm512_storeu_pd(d + i, _mm512_cvtepi32_pd(v));
            largest = _mm256_max_epi32(largest, _mm256_abs_epi32(v));
        }
        const __m128i half = _mm_max_epi32(_mm256_castsi256_si128(largest), _mm256_extracti128_si256(largest, 1));
        return orient::maxOf(static_cast<double>(maxLane(half)), orient::widen(s, d, n, i));
    }
};

#if defined(__i386__)
// Slots [0, n - 7) of a widened row of n doubles: every slot whose 8 doubles
// lie within the row.
PRIM_VECTOR_ENTRY void fillSlots512(const double* src, double* slots, int n) {
    if (n >= kOrientSlotDoubles) Lanes512::fillSlots(src, slots, 0, n - kOrientSlotDoubles + 1, n);
}
#endif

}  // namespace

#if defined(__i386__)
ORIENT_ROW_KERNELS(kOrientAvx512, Lanes512, 2, fillSlots512);
#else
ORIENT_ROW_KERNELS(kOrientAvx512, Lanes512, 2, nullptr);
#endif
