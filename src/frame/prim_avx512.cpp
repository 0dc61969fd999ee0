// AVX-512 variant of the vectorised plane primitives (compiled with AVX-512 F,
// BW, DQ and VL, AVX2 and FMA): the float and 16-bit filters run on 8 double
// lanes per register with fused multiply-adds of their exact products, taps in
// kernel order; the element-wise kernels, limited by memory rather than
// arithmetic, are the 256-bit ones of the FMA variant. Tails use the generic
// scalar code, so every result has the generic variant's bits.
#include "frame/prim_vec256.h"

namespace {

// acc + k * x in one vfmadd231pd: the product is exact in double, so the fused
// result is the separately rounded one unless it is NaN (see tapV: such lanes
// are recomputed by the scalar code).
inline __m512d tap512(__m512d acc, __m512d k, __m512d x) {
    asm("vfmadd231pd %2, %1, %0" : "+v"(acc) : "v"(k), "v"(x));
    return acc;
}

// 8 x Acc adjacent output pixels of a float filter.
template <int Acc>
inline void filterBlock512(const float* src, int srcStep, float* d, const float* k, RoiSize kSize, RoiPoint anchor) {
    __m512d acc[Acc];
    for (int q = 0; q < Acc; ++q) acc[q] = _mm512_setzero_pd();
    for (int j = 0; j < kSize.height; ++j) {
        const float* row = primRow(src, srcStep, anchor.y - j) + anchor.x;
        const float* kr = k + static_cast<std::ptrdiff_t>(j) * kSize.width;
        for (int i = 0; i < kSize.width; ++i) {
            const __m512d kv = _mm512_set1_pd(static_cast<double>(kr[i]));
            const float* s = row - i;
            for (int q = 0; q < Acc; ++q) acc[q] = tap512(acc[q], kv, _mm512_cvtps_pd(_mm256_loadu_ps(s + 8 * q)));
        }
    }
    for (int q = 0; q < Acc; ++q) {
        _mm256_storeu_ps(d + 8 * q, _mm512_cvtpd_ps(acc[q]));
        const unsigned nan = _mm512_cmp_pd_mask(acc[q], acc[q], _CMP_UNORD_Q);
        for (int l = 0; l < 8; ++l) {
            if (nan & (1u << l)) d[8 * q + l] = prim::filterPixel(src + 8 * q + l, srcStep, k, kSize, anchor);
        }
    }
}

PRIM_VECTOR_ENTRY void filter2DRow512(const float* src, int srcStep, float* d, int n, const float* k, RoiSize kSize,
                                      RoiPoint anchor) {
    int x = 0;
    for (; x + 32 <= n; x += 32) filterBlock512<4>(src + x, srcStep, d + x, k, kSize, anchor);
    for (; x + 8 <= n; x += 8) filterBlock512<1>(src + x, srcStep, d + x, k, kSize, anchor);
    for (; x < n; ++x) d[x] = prim::filterPixel(src + x, srcStep, k, kSize, anchor);
}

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

// 8 x Acc adjacent outputs of a 16-bit filter (Acc even); its sums are never
// NaN (finite weights, integer samples).
template <int Acc>
inline void filter16sBlock512(const int16_t* s, std::ptrdiff_t tapStride, int16_t* d, const float* w, int taps,
                              int anchor) {
    __m512d acc[Acc];
    for (int q = 0; q < Acc; ++q) acc[q] = _mm512_setzero_pd();
    for (int i = 0; i < taps; ++i) {
        const __m512d wv = _mm512_set1_pd(static_cast<double>(w[i]));
        const int16_t* row = s + (anchor - i) * tapStride;
        for (int q = 0; q < Acc; ++q) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * q));
            acc[q] = tap512(acc[q], wv, _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(eight)));
        }
    }
    for (int q = 0; q + 1 < Acc; q += 2) {
        const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(roundSaturate16V512(acc[q])),
                                                roundSaturate16V512(acc[q + 1]), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * q), _mm512_cvtepi32_epi16(both));
    }
}

PRIM_VECTOR_ENTRY void filter16sRow512(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n,
                                       const float* w, int taps, int anchor) {
    int x = 0;
    for (; x + 32 <= n; x += 32) filter16sBlock512<4>(src + x, tapStride, d + x, w, taps, anchor);
    for (; x + 16 <= n; x += 16) filter16sBlock512<2>(src + x, tapStride, d + x, w, taps, anchor);
    for (; x < n; ++x) d[x] = prim::filter16sPixel(src + x, tapStride, w, taps, anchor);
}

constexpr PrimTable avx512Table() {
    PrimTable t = vec256Table<true>();
    t.filter2D = filter2DRow512;
    t.filter16s = filter16sRow512;
    return t;
}

}  // namespace

extern const PrimTable kPrimAvx512Table = avx512Table();
