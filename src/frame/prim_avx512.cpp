// AVX-512 variant of the vectorised plane primitives (compiled with AVX-512 F,
// BW, DQ and VL, AVX2 and FMA): the 16-bit filters run on 8 double lanes per
// register with fused multiply-adds of their exact products, taps in kernel
// order. The rest are the 256-bit kernels of the FMA variant: the element-wise
// ones are limited by memory, not arithmetic, and the float filters widen each
// source value from single precision per tap, which at 512 bits costs as much
// as the multiply-add itself (measured, the 256-bit float filters are as fast
// or faster here). Tails use the generic scalar code, so every result has the
// generic variant's bits.
#include "frame/prim_vec256.h"

namespace {

// Half away from zero and saturation, as roundSaturate16V, on 8 lanes.
inline __m256i roundSaturate16V512(__m512d acc) {
    const __m512d t = _mm512_roundscale_pd(acc, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m512d frac;
    asm("vsubpd %2, %1, %0" : "=v"(frac) : "v"(acc), "v"(t));  // exact
    const __m512d signBit = _mm512_set1_pd(-0.0);
    const __mmask8 half = _mm512_cmp_pd_mask(_mm512_andnot_pd(signBit, frac), _mm512_set1_pd(0.5), _CMP_GE_OQ);
    const __m512d away = _mm512_or_pd(_mm512_and_pd(signBit, acc), _mm512_set1_pd(1.0));
    const __m512d step = _mm512_maskz_mov_pd(half, away);
    __m512d r;
    asm("vaddpd %2, %1, %0" : "=v"(r) : "v"(t), "v"(step));
    const __m512d clamped = _mm512_min_pd(_mm512_max_pd(r, _mm512_set1_pd(-32768.0)), _mm512_set1_pd(32767.0));
    return _mm512_cvttpd_epi32(clamped);
}

// 8 x Acc adjacent outputs of a 16-bit filter (Acc even), as filter16sBlock.
template <bool Paired, int Acc>
inline void filter16sBlock512(const int16_t* s, std::ptrdiff_t tapStride, int16_t* d, const float* w, int taps,
                              int anchor) {
    __m512d acc[Acc];
    for (int q = 0; q < Acc; ++q) acc[q] = _mm512_setzero_pd();
    const int walked = Paired ? (taps + 1) / 2 : taps;
    for (int i = 0; i < walked; ++i) {
        const __m512d wv = _mm512_set1_pd(static_cast<double>(w[i]));
        const int16_t* row = s + (anchor - i) * tapStride;
        const int16_t* mirror = s + (anchor - (taps - 1 - i)) * tapStride;
        const bool single = !Paired || 2 * i == taps - 1;
        for (int q = 0; q < Acc; ++q) {
            __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * q)));
            if (!single) {
                v = _mm256_add_epi32(
                    v, _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mirror + 8 * q))));
            }
            acc[q] = vtap512(acc[q], wv, _mm512_cvtepi32_pd(v));
        }
    }
    for (int q = 0; q + 1 < Acc; q += 2) {
        const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(roundSaturate16V512(acc[q])),
                                                roundSaturate16V512(acc[q + 1]), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * q), _mm512_cvtepi32_epi16(both));
    }
}

template <bool Paired>
inline void filter16sRow512As(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n, const float* w,
                              int taps, int anchor) {
    int x = 0;
    for (; x + 64 <= n; x += 64) filter16sBlock512<Paired, 8>(src + x, tapStride, d + x, w, taps, anchor);
    for (; x + 16 <= n; x += 16) filter16sBlock512<Paired, 2>(src + x, tapStride, d + x, w, taps, anchor);
    for (; x < n; ++x) d[x] = prim::filter16sPixel(src + x, tapStride, w, taps, anchor);
}

PRIM_VECTOR_ENTRY void filter16sRow512(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n,
                                       const float* w, int taps, int anchor, bool paired) {
    if (paired) {
        filter16sRow512As<true>(src, tapStride, d, n, w, taps, anchor);
    } else {
        filter16sRow512As<false>(src, tapStride, d, n, w, taps, anchor);
    }
}

constexpr PrimTable avx512Table() {
    PrimTable t = vec256Table<true>();
    t.filter16s = filter16sRow512;
    return t;
}

}  // namespace

extern const PrimTable kPrimAvx512Table = avx512Table();
