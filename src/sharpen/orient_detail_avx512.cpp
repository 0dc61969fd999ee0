// The single-pass oriented sharpening row with AVX-512 (compiled with AVX-512
// F, BW, DQ and VL): 8 pixels per register, two registers per block, each tap
// one fused multiply-add of an exact double product.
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

}  // namespace

ORIENT_ROW_KERNELS(kOrientAvx512, Lanes512, 2);
