// Lane operations shared by the vector files of the plane primitives and of
// the stages built on them (included only by files compiled for AVX2 or
// wider; everything here has internal linkage, so each file keeps its own
// copy for its instruction set). In: registers of 4 or 8 single lanes, or of 4
// double lanes. Out: the lane-by-lane results of the scalar rules in
// prim_arith.h.
#pragma once

#include "frame/prim_intrin.h"

namespace {

// ---- arithmetic with pinned operand order: the first operand's NaN wins, as in scalar code ----

#define PRIM_LANE_OP(name, type, insn)                       \
    inline type name(type a, type b) {                       \
        type r;                                              \
        asm(insn " %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));  \
        return r;                                            \
    }
PRIM_LANE_OP(vadd, __m128, "vaddps")
PRIM_LANE_OP(vsub, __m128, "vsubps")
PRIM_LANE_OP(vmul, __m128, "vmulps")
PRIM_LANE_OP(vadd, __m256, "vaddps")
PRIM_LANE_OP(vsub, __m256, "vsubps")
PRIM_LANE_OP(vmul, __m256, "vmulps")
PRIM_LANE_OP(vdiv, __m256, "vdivps")
PRIM_LANE_OP(vadd, __m256d, "vaddpd")
PRIM_LANE_OP(vsub, __m256d, "vsubpd")
PRIM_LANE_OP(vmul, __m256d, "vmulpd")
#undef PRIM_LANE_OP

// acc + k * x with the product exact in double (a product of two singles, or
// of a single and a 16-bit sample), so one fused vfmadd231pd gives the same
// double as the separate multiply and add whenever the result is a number.
// Among NaNs the fused form differs: it prefers a NaN factor to a NaN running
// sum, where the separate operations keep the sum's. A sum is NaN in both
// forms or in neither (the same operand or the same invalid operation makes it
// so), so callers that may meet NaN recompute NaN sums with the scalar code.
template <bool Fused>
inline __m256d vtap(__m256d acc, __m256d k, __m256d x) {
    if constexpr (Fused) {
        asm("vfmadd231pd %2, %1, %0" : "+x"(acc) : "x"(k), "x"(x));
        return acc;
    } else {
        return vadd(acc, vmul(k, x));
    }
}
#if defined(__AVX512F__)
inline __m512d vtap512(__m512d acc, __m512d k, __m512d x) {
    asm("vfmadd231pd %2, %1, %0" : "+v"(acc) : "v"(k), "v"(x));
    return acc;
}
#endif

inline __m128 vset(__m128, float v) { return _mm_set1_ps(v); }
inline __m256 vset(__m256, float v) { return _mm256_set1_ps(v); }

// Clears the sign bit (of a NaN too).
inline __m128 vabs(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
inline __m256 vabs(__m256 v) { return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }

// ---- thresholds: x > t, or a NaN with its sign bit clear, becomes t (Greater);
// x < t, or a NaN with its sign bit set, becomes t (otherwise) ----

template <bool Greater>
inline __m128 vthreshold(__m128 x, __m128 t) {
    const __m128 sign = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
    const __m128 nan = _mm_cmp_ps(x, x, _CMP_UNORD_Q);
    const __m128 nanHit = Greater ? _mm_andnot_ps(sign, nan) : _mm_and_ps(sign, nan);
    const __m128 hit = _mm_cmp_ps(x, t, Greater ? _CMP_GT_OQ : _CMP_LT_OQ);
    return _mm_blendv_ps(x, t, _mm_or_ps(hit, nanHit));
}
template <bool Greater>
inline __m256 vthreshold(__m256 x, __m256 t) {
    const __m256 sign = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x), 31));
    const __m256 nan = _mm256_cmp_ps(x, x, _CMP_UNORD_Q);
    const __m256 nanHit = Greater ? _mm256_andnot_ps(sign, nan) : _mm256_and_ps(sign, nan);
    const __m256 hit = _mm256_cmp_ps(x, t, Greater ? _CMP_GT_OQ : _CMP_LT_OQ);
    return _mm256_blendv_ps(x, t, _mm256_or_ps(hit, nanHit));
}

// ---- float to 16-bit range: nearest with ties to even, saturated, NaN to
// -32768, as 32-bit lanes. The clamp comes first (max returns its second
// operand, -32768, for a NaN), so the conversion never meets an out-of-range
// value; it rounds with the current mode, ties to even, as lrint does ----

inline __m128i vtoInt16Range(__m128 x) {
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f)));
}
inline __m256i vtoInt16Range(__m256 x) {
    return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f)));
}

}  // namespace
