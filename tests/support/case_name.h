// Readable names for parameterised test cases.
//
// In:  label/value pairs, e.g. caseName("Shift", 3, "Quality", 75, "", "16bit").
// Out: one identifier that GoogleTest accepts as a case name and that says
//      what the case is: "Shift3_Quality75_16bit".
//
// Each case type gets a PrintTo that writes its caseName, and every
// INSTANTIATE_TEST_SUITE_P uses ::testing::PrintToStringParamName(), so the
// test listing and a failure message show the same name. Numbers are written
// so that distinct values give distinct names: floats in their shortest
// decimal form that reads back to the same float ("0p39999998" beside "0p4"),
// '-' as 'm' and '.' as 'p' ("m0p5"), and NaN, Inf, mInf by name.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace casename {

inline std::string identifierSafe(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '-') {
            out += 'm';
        } else if (*p == '.') {
            out += 'p';
        } else if (*p != '+') {
            out += *p;
        }
    }
    return out;
}

template <typename F>
F readBack(const char* text);
template <>
inline float readBack<float>(const char* text) {
    return std::strtof(text, nullptr);
}
template <>
inline double readBack<double>(const char* text) {
    return std::strtod(text, nullptr);
}

// A quiet NaN without payload is "NaN" ("mNaN" with the sign bit); any other
// NaN carries its bits in hexadecimal, so that cases of distinct payloads
// keep distinct names.
template <typename F, typename Bits>
std::string floatText(F v) {
    if (std::isnan(v)) {
        Bits bits;
        std::memcpy(&bits, &v, sizeof bits);
        const F quiet = std::numeric_limits<F>::quiet_NaN();
        Bits quietBits;
        std::memcpy(&quietBits, &quiet, sizeof quietBits);
        const Bits signBit = Bits(1) << (8 * sizeof(Bits) - 1);
        if ((bits & ~signBit) == quietBits) return (bits & signBit) ? "mNaN" : "NaN";
        char hex[24];
        std::snprintf(hex, sizeof hex, "NaN%0*llX", int(2 * sizeof(Bits)), static_cast<unsigned long long>(bits));
        return hex;
    }
    if (std::isinf(v)) return v < 0 ? "mInf" : "Inf";
    const int maxDigits = std::numeric_limits<F>::max_digits10;
    char buf[40];
    for (int digits = 1; digits <= maxDigits; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        const F back = readBack<F>(buf);
        if (back == v && std::signbit(back) == std::signbit(v)) break;
    }
    return identifierSafe(buf);
}

inline std::string valueText(float v) { return floatText<float, uint32_t>(v); }
inline std::string valueText(double v) { return floatText<double, uint64_t>(v); }
inline std::string valueText(bool v) { return v ? "Yes" : "No"; }
inline std::string valueText(const char* v) { return v; }
inline std::string valueText(const std::string& v) { return v; }
template <typename I, typename = std::enable_if_t<std::is_integral<I>::value>>
std::string valueText(I v) {
    return identifierSafe(std::to_string(v).c_str());
}
template <std::size_t N>
std::string valueText(const char (&v)[N]) {
    return v;
}
// The elements of a short array, joined by '_'.
template <typename T, std::size_t N>
std::string valueText(const T (&values)[N]) {
    std::string out = valueText(values[0]);
    for (std::size_t i = 1; i < N; ++i) out += "_" + valueText(values[i]);
    return out;
}

// Two values of one kind, such as a size or the sigmas of both axes: "30x20".
template <typename A, typename B>
std::string by(const A& a, const B& b) {
    return valueText(a) + "x" + valueText(b);
}

inline std::string caseName() { return std::string(); }

template <typename V, typename... Rest>
std::string caseName(const char* label, const V& value, const Rest&... rest) {
    std::string head = std::string(label) + valueText(value);
    std::string tail = caseName(rest...);
    return tail.empty() ? head : head + "_" + tail;
}

}  // namespace casename

using casename::by;
using casename::caseName;
