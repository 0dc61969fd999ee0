// The 256-bit row kernels of the plane primitives, shared by the AVX2 variant
// (prim_avx2.cpp, no FMA) and the FMA variant (prim_fma.cpp); included only by
// vector files, each of which compiles its own copy for its instruction set.
// Every kernel gives exactly the generic variant's bits: the same single
// operations in the same operand order (pinned, as in prim_arith.h), filters
// in double across 4 output pixels per register with the taps in kernel order,
// and the generic scalar code for the tails. With Fused, the filters add each
// exact double product with one fused multiply-add.
#pragma once

#include "frame/prim_intrin.h"

#include "frame/prim_arith.h"
#include "frame/prim_lanes.h"
#include "frame/prim_table.h"

namespace {

constexpr int kLanes = 8;

// Picks the 8-lane single-precision overload of a lane operation.
using Op8 = __m256 (*)(__m256, __m256);

inline __m256 load(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }

// Applies a lane operation to n elements: vector body, then the generic
// scalar operation on the tail.
template <typename Vec, typename Scalar>
inline void binaryLoop(const float* a, const float* b, float* d, int n, Vec vec, Scalar scalar) {
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) store(d + i, vec(load(a + i), load(b + i)));
    for (; i < n; ++i) d[i] = scalar(a[i], b[i]);
}

template <typename Vec, typename Scalar>
inline void constLoop(const float* a, float c, float* d, int n, Vec vec, Scalar scalar) {
    const __m256 cv = _mm256_set1_ps(c);
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) store(d + i, vec(load(a + i), cv));
    for (; i < n; ++i) d[i] = scalar(a[i], c);
}

PRIM_VECTOR_ENTRY void addRow(const float* a, const float* b, float* d, int n) {
    binaryLoop(a, b, d, n, Op8(vadd), [](float x, float y) { return prim::addF(x, y); });
}
PRIM_VECTOR_ENTRY void subRow(const float* a, const float* b, float* d, int n) {
    binaryLoop(a, b, d, n, Op8(vsub), [](float x, float y) { return prim::subF(x, y); });
}
PRIM_VECTOR_ENTRY void mulRow(const float* a, const float* b, float* d, int n) {
    binaryLoop(a, b, d, n, Op8(vmul), [](float x, float y) { return prim::mulF(x, y); });
}

__m256 divGuardedV(__m256 a, __m256 b) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 special = _mm256_or_ps(_mm256_cmp_ps(b, zero, _CMP_EQ_OQ), _mm256_cmp_ps(b, b, _CMP_UNORD_Q));
    const __m256 inf = _mm256_set1_ps(INFINITY);
    const __m256 nan = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(prim::kDefaultNaNBits)));
    __m256 repl = _mm256_blendv_ps(_mm256_set1_ps(-INFINITY), nan, _mm256_cmp_ps(a, zero, _CMP_EQ_OQ));
    repl = _mm256_blendv_ps(repl, inf, _mm256_cmp_ps(a, zero, _CMP_GT_OQ));
    return _mm256_blendv_ps(vdiv(a, b), repl, special);
}
PRIM_VECTOR_ENTRY void divRow(const float* a, const float* b, float* d, int n) {
    binaryLoop(a, b, d, n, divGuardedV, prim::divGuarded);
}

PRIM_VECTOR_ENTRY void addCRow(const float* a, float c, float* d, int n) {
    constLoop(a, c, d, n, Op8(vadd), [](float x, float y) { return prim::addF(x, y); });
}
PRIM_VECTOR_ENTRY void mulCRow(const float* a, float c, float* d, int n) {
    constLoop(a, c, d, n, Op8(vmul), [](float x, float y) { return prim::mulF(x, y); });
}
PRIM_VECTOR_ENTRY void absDiffCRow(const float* a, float c, float* d, int n) {
    constLoop(a, c, d, n, [](__m256 x, __m256 y) { return vabs(vsub(x, y)); },
              [](float x, float y) { return prim::absF(prim::subF(x, y)); });
}
PRIM_VECTOR_ENTRY void absDiffRow(const float* a, const float* b, float* d, int n) {
    binaryLoop(a, b, d, n, [](__m256 x, __m256 y) { return vabs(vsub(x, y)); },
               [](float x, float y) { return prim::absF(prim::subF(x, y)); });
}

PRIM_VECTOR_ENTRY void set1Row(float value, float* d, int n) {
    const __m256 v = _mm256_set1_ps(value);
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) store(d + i, v);
    for (; i < n; ++i) d[i] = value;
}

template <bool Greater>
PRIM_VECTOR_ENTRY void thresholdRow(float* d, int n, float t) {
    const __m256 tv = _mm256_set1_ps(t);
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) store(d + i, vthreshold<Greater>(load(d + i), tv));
    for (; i < n; ++i) d[i] = Greater ? prim::thresholdGT(d[i], t) : prim::thresholdLT(d[i], t);
}

// ---- float filters ---------------------------------------------------------------------

// 4 x Acc adjacent output pixels, each a double sum over the taps in kernel
// order. With Fused, lanes whose sum is NaN are marked in nanSeen.
template <bool Fused, int Acc>
inline void filterBlock(const float* src, int srcStep, float* d, const float* k, RoiSize kSize, RoiPoint anchor,
                        __m256d& nanSeen) {
    __m256d acc[Acc];
    for (int q = 0; q < Acc; ++q) acc[q] = _mm256_setzero_pd();
    for (int j = 0; j < kSize.height; ++j) {
        const float* row = primRow(src, srcStep, anchor.y - j) + anchor.x;
        const float* kr = k + static_cast<std::ptrdiff_t>(j) * kSize.width;
        for (int i = 0; i < kSize.width; ++i) {
            const __m256d kv = _mm256_set1_pd(static_cast<double>(kr[i]));
            const float* s = row - i;
            for (int q = 0; q < Acc; ++q) acc[q] = vtap<Fused>(acc[q], kv, _mm256_cvtps_pd(_mm_loadu_ps(s + 4 * q)));
        }
    }
    for (int q = 0; q < Acc; ++q) {
        _mm_storeu_ps(d + 4 * q, _mm256_cvtpd_ps(acc[q]));
        if (Fused) nanSeen = _mm256_or_pd(nanSeen, _mm256_cmp_pd(acc[q], acc[q], _CMP_UNORD_Q));
    }
}

template <bool Fused>
PRIM_VECTOR_ENTRY void filter2DRow(const float* src, int srcStep, float* d, int n, const float* k, RoiSize kSize,
                                   RoiPoint anchor) {
    // Eight independent sums per block keep the adder busy through the
    // latency of each multiply-add.
    __m256d nanSeen = _mm256_setzero_pd();
    int x = 0;
    for (; x + 32 <= n; x += 32) filterBlock<Fused, 8>(src + x, srcStep, d + x, k, kSize, anchor, nanSeen);
    for (; x + 4 <= n; x += 4) filterBlock<Fused, 1>(src + x, srcStep, d + x, k, kSize, anchor, nanSeen);
    // A sum is NaN exactly where its single-precision result is.
    if (_mm256_movemask_pd(nanSeen) != 0) {
        for (int v = 0; v < x; ++v) {
            if (d[v] != d[v]) d[v] = prim::filterPixel(src + v, srcStep, k, kSize, anchor);
        }
    }
    for (; x < n; ++x) d[x] = prim::filterPixel(src + x, srcStep, k, kSize, anchor);
}

// ---- 16-bit filters and arithmetic -------------------------------------------------------

// Rounds half away from zero (the truncated value, plus one step away from zero
// where the exact remainder is at least one half) and saturates; 4 lanes to
// int32. A NaN would give -32768, as in the scalar code.
inline __m128i roundSaturate16V(__m256d acc) {
    const __m256d t = _mm256_round_pd(acc, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d frac = vsub(acc, t);  // exact
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d half = _mm256_cmp_pd(_mm256_andnot_pd(signBit, frac), _mm256_set1_pd(0.5), _CMP_GE_OQ);
    const __m256d step = _mm256_and_pd(half, _mm256_or_pd(_mm256_and_pd(signBit, acc), _mm256_set1_pd(1.0)));
    const __m256d r = vadd(t, step);
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(r, _mm256_set1_pd(-32768.0)), _mm256_set1_pd(32767.0));
    return _mm256_cvttpd_epi32(clamped);
}

// 4 x Acc adjacent outputs of a 16-bit filter. Weights are finite and samples
// are integers, so no sum is ever NaN and fusing never changes a bit. Paired:
// the mirrored samples of each symmetric pair of taps are added first (in
// 32-bit integers, exactly), then multiplied once; only for exact sums.
template <bool Fused, bool Paired, int Acc>
inline void filter16sBlock(const int16_t* s, std::ptrdiff_t tapStride, int16_t* d, const float* w, int taps,
                           int anchor) {
    __m256d acc[Acc];
    for (int q = 0; q < Acc; ++q) acc[q] = _mm256_setzero_pd();
    const int walked = Paired ? (taps + 1) / 2 : taps;
    for (int i = 0; i < walked; ++i) {
        const __m256d wv = _mm256_set1_pd(static_cast<double>(w[i]));
        const int16_t* row = s + (anchor - i) * tapStride;
        const int16_t* mirror = s + (anchor - (taps - 1 - i)) * tapStride;
        const bool single = !Paired || 2 * i == taps - 1;
        for (int q = 0; q < Acc; ++q) {
            __m128i v = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * q)));
            if (!single) {
                v = _mm_add_epi32(v, _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mirror + 4 * q))));
            }
            acc[q] = vtap<Fused>(acc[q], wv, _mm256_cvtepi32_pd(v));
        }
    }
    for (int q = 0; q + 1 < Acc; q += 2) {
        const __m128i packed = _mm_packs_epi32(roundSaturate16V(acc[q]), roundSaturate16V(acc[q + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * q), packed);
    }
}

template <bool Fused, bool Paired>
inline void filter16sRowAs(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n, const float* w, int taps,
                           int anchor) {
    int x = 0;
    for (; x + 32 <= n; x += 32) filter16sBlock<Fused, Paired, 8>(src + x, tapStride, d + x, w, taps, anchor);
    for (; x + 8 <= n; x += 8) filter16sBlock<Fused, Paired, 2>(src + x, tapStride, d + x, w, taps, anchor);
    for (; x < n; ++x) d[x] = prim::filter16sPixel(src + x, tapStride, w, taps, anchor);
}

template <bool Fused>
PRIM_VECTOR_ENTRY void filter16sRow(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n, const float* w,
                                    int taps, int anchor, bool paired) {
    if (paired) {
        filter16sRowAs<Fused, true>(src, tapStride, d, n, w, taps, anchor);
    } else {
        filter16sRowAs<Fused, false>(src, tapStride, d, n, w, taps, anchor);
    }
}

template <bool Sub>
PRIM_VECTOR_ENTRY void arith16sRow(const int16_t* a, const int16_t* b, int16_t* d, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), Sub ? _mm256_subs_epi16(vb, va) : _mm256_adds_epi16(va, vb));
    }
    for (; i < n; ++i) d[i] = prim::saturate16(Sub ? b[i] - a[i] : a[i] + b[i]);
}

// ---- 3x3 extremes -------------------------------------------------------------------------

// The scalar rule lane by lane: the nine samples in raster order, each taken
// when it is a number and the current value is NaN or it is strictly better.
template <bool Max>
PRIM_VECTOR_ENTRY void extreme3x3Row(const float* src, int srcStep, float* d, int n) {
    int x = 0;
    for (; x + kLanes <= n; x += kLanes) {
        __m256 m = load(primRow(src + x, srcStep, -1) - 1);
        for (int j = -1; j <= 1; ++j) {
            const float* r = primRow(src + x, srcStep, j);
            for (int i = -1; i <= 1; ++i) {
                const __m256 v = load(r + i);
                const __m256 better = _mm256_cmp_ps(v, m, Max ? _CMP_GT_OQ : _CMP_LT_OQ);
                const __m256 take = _mm256_and_ps(_mm256_cmp_ps(v, v, _CMP_ORD_Q),
                                                  _mm256_or_ps(_mm256_cmp_ps(m, m, _CMP_UNORD_Q), better));
                m = _mm256_blendv_ps(m, v, take);
            }
        }
        store(d + x, m);
    }
    for (; x < n; ++x) d[x] = prim::extreme3x3<Max>(src + x, srcStep);
}

// ---- channel copies ---------------------------------------------------------------------------
// Eight pixels per step read (or rewrite) the 24 samples from channel c of
// pixel x on; the last two belong to pixel x + 8 when c > 0, so a step runs
// only while that pixel is part of the row. Samples are moved, never computed:
// every bit (a signalling NaN's too) stays.

// Sample 3i of three registers a0, a1, a2 (24 samples) sits in register i % 3
// at lane 3i % 8; lanes {0, 3, 6}, {1, 4, 7} and {2, 5} in that order.
constexpr int kFromA1 = 0x92;  // lanes 1, 4, 7
constexpr int kFromA2 = 0x24;  // lanes 2, 5
constexpr int kFromA0 = 0x49;  // lanes 0, 3, 6

PRIM_VECTOR_ENTRY void c3c1fRow(const float* s, float* d, int n) {
    const __m256i order = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    int i = 0;
    for (; i + 8 < n; i += 8) {
        const float* p = s + 3 * i;
        const __m256 mixed = _mm256_blend_ps(_mm256_blend_ps(load(p), load(p + 8), kFromA1), load(p + 16), kFromA2);
        store(d + i, _mm256_permutevar8x32_ps(mixed, order));
    }
    for (; i < n; ++i) d[i] = s[3 * i];
}

PRIM_VECTOR_ENTRY void c1c3fRow(const float* s, float* d, int n) {
    const __m256i order = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    int i = 0;
    for (; i + 8 < n; i += 8) {
        float* p = d + 3 * i;
        const __m256 spread = _mm256_permutevar8x32_ps(load(s + i), order);
        store(p, _mm256_blend_ps(load(p), spread, kFromA0));
        store(p + 8, _mm256_blend_ps(load(p + 8), spread, kFromA1));
        store(p + 16, _mm256_blend_ps(load(p + 16), spread, kFromA2));
    }
    for (; i < n; ++i) d[3 * i] = s[i];
}

// Byte shuffles of 16-bit lanes: word w of the source to word t of the result
// for each (w, t) pair given; -1 pairs clear.
inline __m128i wordShuffle(const int (&to)[8]) {
    alignas(16) int8_t m[16];
    for (int t = 0; t < 8; ++t) {
        m[2 * t] = static_cast<int8_t>(to[t] < 0 ? -128 : 2 * to[t]);
        m[2 * t + 1] = static_cast<int8_t>(to[t] < 0 ? -128 : 2 * to[t] + 1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

inline __m128i loadWords(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeWords(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

PRIM_VECTOR_ENTRY void c3c1sRow(const int16_t* s, int16_t* d, int n) {
    // Result word t takes word (3t) % 8 of register 3t / 8.
    const __m128i from0 = wordShuffle({0, 3, 6, -1, -1, -1, -1, -1});
    const __m128i from1 = wordShuffle({-1, -1, -1, 1, 4, 7, -1, -1});
    const __m128i from2 = wordShuffle({-1, -1, -1, -1, -1, -1, 2, 5});
    int i = 0;
    for (; i + 8 < n; i += 8) {
        const int16_t* p = s + 3 * i;
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(loadWords(p), from0),
                                                    _mm_shuffle_epi8(loadWords(p + 8), from1)),
                                       _mm_shuffle_epi8(loadWords(p + 16), from2));
        storeWords(d + i, v);
    }
    for (; i < n; ++i) d[i] = s[3 * i];
}

PRIM_VECTOR_ENTRY void c1c3sRow(const int16_t* s, int16_t* d, int n) {
    // Word w of a target register takes source word (8r + w) / 3 where
    // (8r + w) % 3 == 0 (r: the register); the blends keep the rest.
    const __m128i to0 = wordShuffle({0, -1, -1, 1, -1, -1, 2, -1});
    const __m128i to1 = wordShuffle({-1, 3, -1, -1, 4, -1, -1, 5});
    const __m128i to2 = wordShuffle({-1, -1, 6, -1, -1, 7, -1, -1});
    int i = 0;
    for (; i + 8 < n; i += 8) {
        int16_t* p = d + 3 * i;
        const __m128i v = loadWords(s + i);
        storeWords(p, _mm_blend_epi16(loadWords(p), _mm_shuffle_epi8(v, to0), kFromA0));
        storeWords(p + 8, _mm_blend_epi16(loadWords(p + 8), _mm_shuffle_epi8(v, to1), kFromA1));
        storeWords(p + 16, _mm_blend_epi16(loadWords(p + 16), _mm_shuffle_epi8(v, to2), kFromA2));
    }
    for (; i < n; ++i) d[3 * i] = s[i];
}

// The table of one 256-bit variant.
template <bool Fused>
constexpr PrimTable vec256Table() {
    return {
        addRow, subRow, mulRow, divRow, addCRow, mulCRow, absDiffRow, absDiffCRow, thresholdRow<true>, set1Row,
        filter2DRow<Fused>, filter16sRow<Fused>, arith16sRow<true>,
        extreme3x3Row<true>, extreme3x3Row<false>, c3c1fRow, c1c3fRow, c3c1sRow, c1c3sRow,
    };
}

}  // namespace
