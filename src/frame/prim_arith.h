// Scalar arithmetic shared by every variant of the plane primitives, so that
// vector code and its scalar tails compute exactly what the generic code does.
//
// Operand order is pinned. When both operands of an IEEE operation are NaN the
// processor returns the first operand's NaN (quieted); a compiler is free to
// swap the operands of a commutative a + b or a * b, which would make the
// surviving payload depend on register allocation. The helpers below emit the
// instruction with a fixed operand order instead, so the rule "both NaN: the
// first operand wins" holds in every variant.
//
// Functions are static so that each translation unit (compiled with or without
// AVX2) keeps its own copy.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/prim_table.h"

#if defined(__AVX__)
#define PRIM_OP_SS(insn, a, b, r) asm(insn "ss %2, %1, %0" : "=x"(r) : "x"(a), "x"(b))
#define PRIM_OP_SD(insn, a, b, r) asm(insn "sd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b))
#define PRIM_V "v"
#define PRIM_PINNED 1
#elif defined(__SSE2__)
#define PRIM_OP_SS(insn, a, b, r) \
    do {                          \
        r = a;                    \
        asm(insn "ss %1, %0" : "+x"(r) : "x"(b)); \
    } while (0)
#define PRIM_OP_SD(insn, a, b, r) \
    do {                          \
        r = a;                    \
        asm(insn "sd %1, %0" : "+x"(r) : "x"(b)); \
    } while (0)
#define PRIM_V ""
#define PRIM_PINNED 1
#else
#define PRIM_PINNED 0
#endif

#if PRIM_PINNED
#define PRIM_SCALAR_OP(name, insn)                                  \
    static inline float name(float a, float b) {                   \
        float r;                                                    \
        PRIM_OP_SS(PRIM_V insn, a, b, r);                          \
        return r;                                                   \
    }                                                               \
    static inline double name(double a, double b) {                \
        double r;                                                   \
        PRIM_OP_SD(PRIM_V insn, a, b, r);                          \
        return r;                                                   \
    }
#else
#define PRIM_SCALAR_OP_PLAIN(name, op)                                      \
    static inline float name(float a, float b) { return a op b; }          \
    static inline double name(double a, double b) { return a op b; }
#endif

// Marks the entry points of vector code (the functions a dispatch table
// holds). 32-bit callers, Windows ones in particular, may hand over a stack
// aligned to 4 bytes only; there the entry realigns it, so that spilled vector
// registers never rely on the caller's alignment.
#if defined(__i386__)
#define PRIM_VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#define PRIM_VECTOR_ENTRY
#endif

namespace prim {

#if PRIM_PINNED
PRIM_SCALAR_OP(addF, "add")
PRIM_SCALAR_OP(subF, "sub")
PRIM_SCALAR_OP(mulF, "mul")
PRIM_SCALAR_OP(divF, "div")
#else
PRIM_SCALAR_OP_PLAIN(addF, +)
PRIM_SCALAR_OP_PLAIN(subF, -)
PRIM_SCALAR_OP_PLAIN(mulF, *)
PRIM_SCALAR_OP_PLAIN(divF, /)
#endif

static inline uint32_t bitsOf(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

static inline float floatOf(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// The NaN an invalid operation (0/0, inf - inf) produces: sign set, quiet bit.
constexpr uint32_t kDefaultNaNBits = 0xFFC00000u;

static inline float absF(float x) { return floatOf(bitsOf(x) & 0x7FFFFFFFu); }

// srcDst / src, except that a zero (either sign) or NaN divisor gives +inf for
// a dividend above 0, the default NaN for a dividend of 0 and -inf otherwise.
static inline float divGuarded(float a, float b) {
    if (b == 0.0f || b != b) {
        if (a > 0.0f) return INFINITY;
        if (a == 0.0f) return floatOf(kDefaultNaNBits);
        return -INFINITY;
    }
    return divF(a, b);
}

// GT: x above t, or a NaN with its sign bit clear, becomes t.
static inline float thresholdGT(float x, float t) {
    const bool nanUp = x != x && (bitsOf(x) >> 31) == 0;
    return (x > t || nanUp) ? t : x;
}

// LT: x below t, or a NaN with its sign bit set, becomes t.
static inline float thresholdLT(float x, float t) {
    const bool nanDown = x != x && (bitsOf(x) >> 31) != 0;
    return (x < t || nanDown) ? t : x;
}

// Nearest integer, ties to even (the default rounding mode), saturated;
// NaN gives -32768.
static inline int16_t toInt16(float x) {
    if (x >= 32767.0f) return 32767;
    if (!(x > -32768.0f)) return -32768;
    return static_cast<int16_t>(::lrintf(x));
}

// One output of a float filter: taps in order, each (double)k * (double)x,
// accumulated from 0.0 in double, rounded once to single.
static inline double filterTap(double acc, float k, float x) {
    return addF(acc, mulF(static_cast<double>(k), static_cast<double>(x)));
}

// One output pixel of a float 2-D filter (a row filter is a 2-D filter of one
// kernel row, a column filter one of one kernel column): taps row by row.
static inline float filterPixel(const float* src, int srcStep, const float* k, RoiSize kSize, RoiPoint anchor) {
    double acc = 0.0;
    for (int j = 0; j < kSize.height; ++j) {
        const float* row = primRow(src, srcStep, anchor.y - j) + anchor.x;
        const float* kr = k + static_cast<std::ptrdiff_t>(j) * kSize.width;
        for (int i = 0; i < kSize.width; ++i) acc = filterTap(acc, kr[i], row[-i]);
    }
    return static_cast<float>(acc);
}

// ---- 16-bit filters ---------------------------------------------------------------

// Weight of a 16-bit filter tap: kernel value / divisor, one single-precision
// division (not the kernel value times a rounded 1 / divisor).
static inline float weight16(int32_t k, int divisor) { return divF(static_cast<float>(k), static_cast<float>(divisor)); }

// One tap: (double)w * sample, exact in double, added to the running sum.
static inline double filterTap16(double acc, float w, int16_t x) {
    return addF(acc, mulF(static_cast<double>(w), static_cast<double>(x)));
}

// Rounds half away from zero and saturates to -32768..32767 (NaN: -32768).
static inline int16_t roundSaturate16(double acc) {
    const double r = std::round(acc);
    if (r >= 32767.0) return 32767;
    if (!(r > -32768.0)) return -32768;
    return static_cast<int16_t>(r);
}

// One output of a 16-bit filter: taps in order, tap i at s[(anchor - i) * tapStride].
static inline int16_t filter16sPixel(const int16_t* s, std::ptrdiff_t tapStride, const float* w, int taps, int anchor) {
    double acc = 0.0;
    for (int i = 0; i < taps; ++i) acc = filterTap16(acc, w[i], s[(anchor - i) * tapStride]);
    return roundSaturate16(acc);
}

static inline int16_t saturate16(int v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// ---- 3x3 extremes ---------------------------------------------------------------

// The largest (Max) or smallest value of the 3x3 window around *src. NaN
// samples are skipped; if all nine are NaN the result is the first of them in
// raster order (top-left). Among equal values (+0 and -0) the first in raster
// order is kept.
template <bool Max>
static inline float extreme3x3(const float* src, int srcStep) {
    float m = primRow(src, srcStep, -1)[-1];
    for (int j = -1; j <= 1; ++j) {
        const float* r = primRow(src, srcStep, j);
        for (int i = -1; i <= 1; ++i) {
            const float v = r[i];
            if (v == v && (m != m || (Max ? v > m : v < m))) m = v;
        }
    }
    return m;
}

}  // namespace prim
