// Value tables of the fuzzer input layout (see fuzz_input.h).
#include "fuzz_input.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// The selector is taken modulo the table size, so every byte lands in the table. For example, 37
// with 16 entries picks entry 5.
template <typename T, size_t N>
T pick(const T (&table)[N], unsigned selector) {
    return table[selector % N];
}

// Sizes past 48: negative ones, the int range ends, sides just below and
// past the ones whose canvas (side + 8) the JPEG codec still takes.
constexpr int kNotableSizes[16] = {-1,      -7,          -8,          -9,      INT_MIN, INT_MIN + 1,
                                   INT_MAX, INT_MAX - 7, INT_MAX - 8, 1 << 30, 1 << 28, 65491,
                                   65492,   65493,       65535,       65536};

// The first entry, 3, is the tight pixel step. pixelStep draws from this table for every selector
// below 0xF0.
constexpr int kSteps[16] = {3, 4, 5, 6, 7, 8, 12, 16, 0, 1, 2, -3, -4, -5, -8, -16};
// Far steps are returned only when the caller allows them.
constexpr int kFarSteps[4] = {INT_MAX, INT_MIN, 1 << 20, -(1 << 20)};

constexpr int kQualities[16] = {50, 20, 75, 95, 100, 0, 1, 5, 10, 30, 255, 256, 300, -1, 99, INT_MIN};

// 8 first: cheapest (one trial); 1 (64 trials) in one case of 16.
constexpr int kShiftSteps[16] = {8, 4, 2, 3, 5, 6, 7, 100, 1, 9, 16, 0, -1, INT_MIN, INT_MAX, 8};

// real32 picks from this table for selectors below 0xE0, which reach all 32 entries through the
// modulo.
const float kFloats[32] = {
    0.0f,       1.0f,           1.5f,        2.0f,     0.5f,       0.05f,
    std::nextafter(0.05f, 0.0f), std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), -0.0f,
    -1.0f,      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    INFINITY,   -INFINITY,      FLT_MAX,     -FLT_MAX, FLT_MIN,    std::numeric_limits<float>::denorm_min(),
    3.0f,       4.0f,           8.0f,        0.1f,     1e-20f,     1e20f,
    10.0f,      255.0f,         -0.05f,      100.0f,   0.25f,      32768.0f,
    -1e20f};

const double kDoubles[32] = {
    0.0,  1.0,  1.5,  0.4,  0.45, 0.400000001, 0.450000001, 0.41, 0.5,  2.0,  2.4,
    2.5,  3.0,  -1.4, -1.5, -0.0, -1.0,        0.01,        1e-5, std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e300, -1e300, DBL_MAX,
    std::numeric_limits<double>::denorm_min(),
    340282356779733661637539395458142568448.0,  // the first double that rounds to a float infinity
    0.54, 0.64, 1.94, 10.0};

// shift draws from these for selectors 0xF0 and above, at index selector mod 8.
constexpr int kFarShifts[8] = {INT_MIN, INT_MAX, 100, -100, 7, -7, 8, -8};

}  // namespace

int FuzzInput::is16() {
    const uint8_t s = byte();
    switch (s % 4) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        default: return i32();
    }
}

// Selectors below 0xF0 give 0..48 through mod 49. The top 16 index the notable sizes directly, so
// 0xF3 gives -9.
int FuzzInput::size() {
    const uint8_t s = byte();
    if (s < 0xF0) return s % 49;
    return kNotableSizes[s - 0xF0];
}

// Without allowFar, the top selectors fall back to the tight step 3.
int FuzzInput::pixelStep(bool allowFar) {
    const uint8_t s = byte();
    if (s < 0xF0) return pick(kSteps, s);
    return allowFar ? pick(kFarSteps, s) : 3;
}

// The stride is built in 64 bits because footprint plus padding can pass the int range. For
// example, kind 2 with a footprint of 100 and pad 19 gives -(100 + 3) = -103.
int FuzzInput::rowStride(int64_t footprint, bool allowFar) {
    const uint8_t kind = byte();
    const uint8_t pad = byte();
    int64_t stride = 0;
    switch (kind % 8) {
        case 0: stride = footprint + pad % 16; break;
        case 1: stride = footprint; break;
        case 2: stride = -(footprint + pad % 16); break;
        case 3: stride = -footprint; break;
        // pad 0xFE gives a stride of -2.
        case 4: stride = static_cast<int8_t>(pad); break;  // rows that overlap
        case 5: stride = 0; break;
        case 6:
            if (allowFar) return pick(kFarSteps, pad);
            stride = footprint + pad % 64;
            break;
        default: stride = footprint + pad % 64; break;
    }
    // A stride outside int is replaced by the pad byte read as signed, which keeps the result
    // small.
    if (stride < INT_MIN || stride > INT_MAX) stride = static_cast<int8_t>(pad);
    return static_cast<int>(stride);
}

int FuzzInput::quality() {
    const uint8_t s = byte();
    if (s < 0xF0) return pick(kQualities, s);
    return i32();
}

// Bytes below 0x80 pass as they are. From 0x80 to 0xEF, the low two bits are copied into bits
// 8..9, so 0x83 gives 0x383.
int FuzzInput::mode() {
    const uint8_t s = byte();
    if (s < 0x80) return s;
    if (s < 0xF0) return s | 0x100 * (s & 3);  // bits 8..31 are ignored
    return i32();
}

int FuzzInput::shiftStep() { return pick(kShiftSteps, byte()); }

int FuzzInput::codec() {
    const uint8_t s = byte();
    switch (s % 4) {
        case 0:
        case 1: return 0;
        case 2: return 1;
        default: return i32();
    }
}

// The top selectors take four raw bytes, lowest first, and memcpy reinterprets them. This can give
// any NaN payload or subnormal.
float FuzzInput::real32() {
    const uint8_t s = byte();
    if (s < 0xE0) return pick(kFloats, s);
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double FuzzInput::real64() {
    const uint8_t s = byte();
    if (s < 0xE0) return pick(kDoubles, s);
    const uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// s mod 19 minus 9 spans -9..9, so 0 gives -9 and 18 gives 9.
int FuzzInput::shift() {
    const uint8_t s = byte();
    if (s < 0xF0) return s % 19 - 9;
    return pick(kFarShifts, s);
}

// Each byte is XORed into the state, which is then multiplied by the prime modulo 2^64. Empty
// input returns the starting constant.
uint64_t inputHash(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}
