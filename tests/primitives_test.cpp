// The plane primitives' stated arithmetic, through the variant the dispatch
// runs by default: rounding, saturation, NaN rules, filter orientation and
// precision, region handling (offsets, steps, untouched margins, empty and
// invalid regions).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/primitives.h"
#include "support/alloc_fault.h"
#include "support/case_name.h"
#include "support/prim_grid.h"

namespace {

// Positive infinity, used both as an operand and, through b(kInf), as an expected result.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kDefaultNaN = 0xFFC00000u;  // what 0/0 and inf - inf give

// Builds a float from raw bits, so that NaNs with chosen sign, quiet bit and payload can be used
// as inputs; a literal cannot spell those.
float nanBits(uint32_t bits) { return bitsFloat(bits); }

// Fills the region (not the margins) of a grid with one value per element.
template <typename T>
void fillRegion(PrimGrid<T>& g, int channels, T value) {
    // Only the width × height region is written, and every channel of each pixel gets the same
    // value; whatever the grid was constructed with stays outside that region.
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            for (int c = 0; c < channels; ++c) g(x, y, c) = value;
}

// ---- memory -------------------------------------------------------------------------------

struct MallocCase {
    // Bytes requested per row. The expected step is this value rounded up to a multiple of 32,
    // e.g. 33 → 64 and 100 → 128.
    int rowBytes;
    int height;
    int step;  // 0: the call must fail
    // Prints the fields as a readable case name; PrintToStringParamName turns this printed form
    // into the gtest parameter name.
    friend void PrintTo(const MallocCase& c, std::ostream* os) {
        *os << caseName("RowBytes", c.rowBytes, "Height", c.height, "Step", c.step);
    }
};

class PrimMalloc : public ::testing::TestWithParam<MallocCase> {};

// Checks both the step the allocator reports and the alignment of the block. On success the step
// is the row size rounded up to 32, and the pointer is a multiple of 32.
TEST_P(PrimMalloc, StepIsRowBytesRoundedUpTo32AndBlockIsAligned) {
    const MallocCase c = GetParam();
    // Starts from an impossible value, so the test sees that the allocator writes the step on
    // failure too (0 is expected then), not just on success.
    int step = -7;
    uint8_t* block = ippiMalloc_8u_C1(c.rowBytes, c.height, &step);
    EXPECT_EQ(step, c.step);
    if (c.step == 0) {
        EXPECT_EQ(block, nullptr);
        return;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    // Writes all step × height bytes, so a block smaller than the reported layout would be an
    // out-of-bounds write that a memory checker reports.
    std::memset(block, 0x5A, static_cast<std::size_t>(step) * c.height);  // the whole block is usable
    ippiFree(block);
}

// 1 → 32 and 32 → 32 show that an exact multiple stays as it is. Zero or negative sizes fail.
// INT32_MAX would round up past int32. 65536 × 32768 is exactly 2^31 bytes. 2147483616 is 2^31 −
// 32, so its step still fits in int32 but two rows do not.
INSTANTIATE_TEST_SUITE_P(Sizes, PrimMalloc,
                         ::testing::Values(MallocCase{1, 1, 32}, MallocCase{32, 3, 32}, MallocCase{33, 2, 64},
                                           MallocCase{100, 7, 128}, MallocCase{0, 5, 0}, MallocCase{5, 0, 0},
                                           MallocCase{-1, 5, 0}, MallocCase{5, -1, 0},
                                           MallocCase{INT32_MAX, 1, 0},          // rounding leaves int32
                                           MallocCase{1 << 16, 1 << 15, 0},      // block of exactly 2^31
                                           MallocCase{2147483616, 2, 0}),
                         ::testing::PrintToStringParamName());

// A failure of the aligned allocation underneath must surface as a null block with the step set to
// 0, and must not stick to later calls.
TEST(PrimMallocFault, ShortMemoryGivesNullAndStepZero) {
    allocfault::Guard guard;
    // Arranges for the first aligned allocation after this point to fail; the second call below is
    // expected to succeed.
    allocfault::failAlignedAt(0);
    int step = -7;
    EXPECT_EQ(ippiMalloc_8u_C1(64, 4, &step), nullptr);
    EXPECT_EQ(step, 0);
    uint8_t* again = ippiMalloc_8u_C1(64, 4, &step);  // only the one call fails
    EXPECT_NE(again, nullptr);
    // 64 is already a multiple of 32, so the successful call reports it unchanged.
    EXPECT_EQ(step, 64);
    ippiFree(again);
    // Freeing a null pointer must be a no-op, just as with free().
    ippiFree(nullptr);  // ignored
}

// ---- element-wise float arithmetic, thresholds and sets ------------------------------------------

enum class Op {
    // One entry per call form that runElem dispatches on. Add3 is the only three-channel form; Set
    // writes a constant and reads no source grid.
    Add, Add3, Mul, SubI, Sub, Div, AddC, SubC, MulC, MulCR, AddProduct,
    Abs, AbsI, AbsDiff, AbsDiffC, ThresholdGT, ThresholdLT, Set
};

// a: the first operand (srcDst, the minuend, the source of a unary op);
// b: the second operand (src, subtrahend, constant, threshold);
// c: AddProduct's accumulator (srcDst += a * b).
struct ElemCase {
    // Case label; PrintTo below emits it, so it becomes the gtest parameter name.
    const char* name;
    Op op;
    float a;
    float b;
    float c;
    // Raw bits of the value expected in every element of the output region. The comparison is
    // bitwise, so zero signs and NaN payloads count.
    uint32_t expect;
};

// Lets PrintToStringParamName name each instance by the case label.
void PrintTo(const ElemCase& c, std::ostream* os) { *os << c.name; }

constexpr int kW = 11;  // long enough for a vector body and a scalar tail
// Three rows, so the step between rows is exercised and not just one contiguous line.
constexpr int kH = 3;

// Runs one case on a kW x kH region with margins; returns the grid that holds
// the result (the other grids are checked to be untouched).
void runElem(const ElemCase& c) {
    // Add3 runs on three interleaved channels; every other op runs on one.
    const int ch = c.op == Op::Add3 ? 3 : 1;
    // All three grids start with the same fill value, so any write outside the region shows up as
    // a changed element.
    PrimGrid<float> a(kW, kH, ch, 3, 1, -77.0f), b(kW, kH, ch, 3, 1, -77.0f), d(kW, kH, ch, 3, 1, -77.0f);
    fillRegion(a, ch, c.a);
    fillRegion(b, ch, c.b);
    fillRegion(d, ch, c.c);
    // Snapshots taken before the call. They serve both as the base of the expected output and as
    // the reference for the grids that must stay untouched.
    const PrimGrid<float> a0 = a, b0 = b, d0 = d;
    const RoiSize roi{kW, kH};
    // In-place forms write into a, so a is the default output. Out-of-place forms redirect out to
    // d.
    PrimGrid<float>* out = &a;
    int status = kPrimOk;
    switch (c.op) {
        case Op::Add: status = ippiAdd_32f_C1IR(b.origin(), b.step(), a.origin(), a.step(), roi); break;
        case Op::Add3: status = ippiAdd_32f_C3IR(b.origin(), b.step(), a.origin(), a.step(), roi); break;
        case Op::Mul: status = ippiMul_32f_C1IR(b.origin(), b.step(), a.origin(), a.step(), roi); break;
        case Op::SubI: status = ippiSub_32f_C1IR(b.origin(), b.step(), a.origin(), a.step(), roi); break;
        // With src1 = b and src2 = a, the result is a − b; the case 5, 3 gives 2.
        case Op::Sub:  // dst = src2 - src1
            status = ippiSub_32f_C1R(b.origin(), b.step(), a.origin(), a.step(), d.origin(), d.step(), roi);
            out = &d;
            break;
        // The in-place form computes srcDst / src, i.e. a / b; the case 1, 3 gives 1/3 rounded to
        // single.
        case Op::Div: status = ippiDiv_32f_C1IR(b.origin(), b.step(), a.origin(), a.step(), roi); break;
        case Op::AddC: status = ippiAddC_32f_C1IR(c.b, a.origin(), a.step(), roi); break;
        case Op::SubC: status = ippiSubC_32f_C1IR(c.b, a.origin(), a.step(), roi); break;
        case Op::MulC: status = ippiMulC_32f_C1IR(c.b, a.origin(), a.step(), roi); break;
        case Op::MulCR:
            status = ippiMulC_32f_C1R(a.origin(), a.step(), c.b, d.origin(), d.step(), roi);
            out = &d;
            break;
        case Op::AddProduct:
            // The accumulator is d: d += a × b, so the case 2, 3, 1 gives 7.
            status = ippiAddProduct_32f_C1IR(a.origin(), a.step(), b.origin(), b.step(), d.origin(), d.step(), roi);
            out = &d;
            break;
        case Op::Abs:
            status = ippiAbs_32f_C1R(a.origin(), a.step(), d.origin(), d.step(), roi);
            out = &d;
            break;
        case Op::AbsI: status = ippiAbs_32f_C1IR(a.origin(), a.step(), roi); break;
        case Op::AbsDiff:
            status = ippiAbsDiff_32f_C1R(a.origin(), a.step(), b.origin(), b.step(), d.origin(), d.step(), roi);
            out = &d;
            break;
        case Op::AbsDiffC:
            // The constant comes last in this signature, after the region size.
            status = ippiAbsDiffC_32f_C1R(a.origin(), a.step(), d.origin(), d.step(), roi, c.b);
            out = &d;
            break;
        case Op::ThresholdGT: status = ippiThreshold_GT_32f_C1IR(a.origin(), a.step(), roi, c.b); break;
        case Op::ThresholdLT: status = ippiThreshold_LT_32f_C1IR(a.origin(), a.step(), roi, c.b); break;
        case Op::Set:
            status = ippiSet_32f_C1R(c.a, d.origin(), d.step(), roi);
            out = &d;
            break;
    }
    EXPECT_EQ(status, kPrimOk);
    // Starts from the output grid's snapshot, so everything outside the region must still hold its
    // original fill after the call.
    PrimGrid<float> expect = out == &a ? a0 : (out == &b ? b0 : d0);
    fillRegion(expect, ch, bitsFloat(c.expect));
    // On failure, reports the bottom-right element of the last channel, the last element the call
    // writes.
    EXPECT_TRUE(out->sameBits(expect)) << "got " << std::hex << floatBits((*out)(kW - 1, kH - 1, ch - 1))
                                       << " expected " << c.expect;
    // The operand grids must be left bit-identical; only the output grid may change, and only
    // inside the region.
    if (out != &a) {
        EXPECT_TRUE(a.sameBits(a0));
    }
    if (out != &b) {
        EXPECT_TRUE(b.sameBits(b0));
    }
    if (out != &d) {
        EXPECT_TRUE(d.sameBits(d0));
    }
}

class PrimElem : public ::testing::TestWithParam<ElemCase> {};

TEST_P(PrimElem, ResultBitsAndUntouchedMargins) { runElem(GetParam()); }

// Short helper for writing expected results as bit patterns.
uint32_t b(float x) { return floatBits(x); }

// 1 + 2^-12. Its exact square, 1 + 2^-11 + 2^-24, needs 25 significant bits, one more than single
// precision holds.
const float kOnePlus12 = 1.0f + 0x1p-12f;
// Quiet NaNs (quiet bit set) with payloads 1 and 5, and a negative quiet NaN with payload 7.
// Distinct payloads show which operand a result came from.
const float kQ1 = nanBits(0x7FC00001u);
const float kQ5 = nanBits(0x7FC00005u);
const float kNegQ7 = nanBits(0xFFC00007u);
// Quiet bit clear with payload 1: a signalling NaN. When it propagates it is expected back as
// 0x7FC00001, the same payload with the quiet bit set.
const float kSNaN = nanBits(0x7F800001u);

// The rules pinned here: results are rounded to single; invalid operations such as inf − inf and 0
// × inf give the default NaN; a lone NaN operand passes its payload through, quieted; with two
// NaNs the destination operand's NaN wins (srcDst, the source of the out-of-place MulC, and the
// accumulator of AddProduct). Abs only clears the sign bit. Thresholds treat a positive NaN as
// above and a negative NaN as below. Example: 2^24 + 1 is halfway between 2^24 and 2^24 + 2, and
// ties-to-even gives 2^24.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, PrimElem,
    ::testing::Values(
        ElemCase{"add", Op::Add, 1.0f, 2.0f, 0, b(3.0f)},
        ElemCase{"addRoundsToSingle", Op::Add, 16777216.0f, 1.0f, 0, b(16777216.0f)},
        ElemCase{"addNegZeros", Op::Add, -0.0f, -0.0f, 0, 0x80000000u},
        ElemCase{"addMixedZeros", Op::Add, 0.0f, -0.0f, 0, 0u},
        ElemCase{"addInfMinusInf", Op::Add, kInf, -kInf, 0, kDefaultNaN},
        ElemCase{"addNaNPayloadKept", Op::Add, kQ1, 1.0f, 0, 0x7FC00001u},
        ElemCase{"addSignalingNaNQuieted", Op::Add, 1.0f, kSNaN, 0, 0x7FC00001u},
        ElemCase{"addBothNaNFirstWins", Op::Add, kQ5, kNegQ7, 0, 0x7FC00005u},
        ElemCase{"addBothNaNFirstWins2", Op::Add, kNegQ7, kQ5, 0, 0xFFC00007u},
        ElemCase{"addThreeChannels", Op::Add3, 0.25f, 0.5f, 0, b(0.75f)},
        ElemCase{"mul", Op::Mul, 3.0f, 0.5f, 0, b(1.5f)},
        ElemCase{"mulZeroInf", Op::Mul, 0.0f, kInf, 0, kDefaultNaN},
        ElemCase{"mulNegZero", Op::Mul, -0.0f, 5.0f, 0, 0x80000000u},
        ElemCase{"mulBothNaNFirstWins", Op::Mul, kNegQ7, kQ5, 0, 0xFFC00007u},
        ElemCase{"subInPlaceIsTargetMinusSource", Op::SubI, 5.0f, 3.0f, 0, b(2.0f)},
        ElemCase{"subInPlaceBothNaN", Op::SubI, kQ5, kNegQ7, 0, 0x7FC00005u},
        ElemCase{"subIsSecondMinusFirst", Op::Sub, 5.0f, 3.0f, 0, b(2.0f)},
        ElemCase{"div", Op::Div, 1.0f, 3.0f, 0, b(1.0f / 3.0f)},
        ElemCase{"divPosByZero", Op::Div, 2.0f, 0.0f, 0, b(kInf)},
        ElemCase{"divPosByNegZero", Op::Div, 2.0f, -0.0f, 0, b(kInf)},
        ElemCase{"divNegByZero", Op::Div, -2.0f, 0.0f, 0, b(-kInf)},
        ElemCase{"divNegByNegZero", Op::Div, -2.0f, -0.0f, 0, b(-kInf)},
        ElemCase{"divZeroByZero", Op::Div, 0.0f, 0.0f, 0, kDefaultNaN},
        ElemCase{"divNegZeroByZero", Op::Div, -0.0f, 0.0f, 0, kDefaultNaN},
        ElemCase{"divNaNByZero", Op::Div, kQ1, 0.0f, 0, b(-kInf)},
        ElemCase{"divPosByNaN", Op::Div, 2.0f, kQ1, 0, b(kInf)},
        ElemCase{"divZeroByNaN", Op::Div, 0.0f, kNegQ7, 0, kDefaultNaN},
        ElemCase{"divNegByNaN", Op::Div, -2.0f, kQ5, 0, b(-kInf)},
        ElemCase{"divInfByZero", Op::Div, kInf, 0.0f, 0, b(kInf)},
        ElemCase{"divNaNByOne", Op::Div, kQ5, 1.0f, 0, 0x7FC00005u},
        ElemCase{"divInfByInf", Op::Div, kInf, kInf, 0, kDefaultNaN},
        ElemCase{"addC", Op::AddC, 1.5f, 2.0f, 0, b(3.5f)},
        ElemCase{"addCBothNaN", Op::AddC, kQ5, kNegQ7, 0, 0x7FC00005u},
        ElemCase{"subC", Op::SubC, 1.5f, 2.0f, 0, b(-0.5f)},
        ElemCase{"mulC", Op::MulC, 1.5f, 2.0f, 0, b(3.0f)},
        ElemCase{"mulCOutOfPlace", Op::MulCR, 1.5f, -2.0f, 0, b(-3.0f)},
        ElemCase{"mulCBothNaN", Op::MulCR, kNegQ7, kQ5, 0, 0xFFC00007u},
        ElemCase{"addProduct", Op::AddProduct, 2.0f, 3.0f, 1.0f, b(7.0f)},
        // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 before the sum;
        // a fused multiply-add would leave 2^-24.
        ElemCase{"addProductRoundsProductFirst", Op::AddProduct, kOnePlus12, kOnePlus12, -(1.0f + 0x1p-11f), 0u},
        ElemCase{"addProductBothNaNTargetWins", Op::AddProduct, kQ5, 1.0f, kNegQ7, 0xFFC00007u},
        ElemCase{"abs", Op::Abs, -2.5f, 0, 0, b(2.5f)},
        ElemCase{"absNegZero", Op::Abs, -0.0f, 0, 0, 0u},
        ElemCase{"absNegNaNKeepsPayload", Op::Abs, nanBits(0xFFC01234u), 0, 0, 0x7FC01234u},
        ElemCase{"absSignalingNaNUnchangedButSign", Op::AbsI, nanBits(0xFF800001u), 0, 0, 0x7F800001u},
        ElemCase{"absInPlace", Op::AbsI, -kInf, 0, 0, b(kInf)},
        ElemCase{"absDiff", Op::AbsDiff, 1.0f, 3.5f, 0, b(2.5f)},
        ElemCase{"absDiffNaN", Op::AbsDiff, kNegQ7, 3.5f, 0, 0x7FC00007u},
        ElemCase{"absDiffC", Op::AbsDiffC, 1.0f, 3.5f, 0, b(2.5f)},
        ElemCase{"gtAbove", Op::ThresholdGT, 2.0f, 1.0f, 0, b(1.0f)},
        ElemCase{"gtEqual", Op::ThresholdGT, 1.0f, 1.0f, 0, b(1.0f)},
        ElemCase{"gtBelow", Op::ThresholdGT, 0.5f, 1.0f, 0, b(0.5f)},
        ElemCase{"gtPosInf", Op::ThresholdGT, kInf, 1.0f, 0, b(1.0f)},
        ElemCase{"gtPositiveNaNIsAbove", Op::ThresholdGT, kQ5, 1.0f, 0, b(1.0f)},
        ElemCase{"gtNegativeNaNStays", Op::ThresholdGT, kNegQ7, 1.0f, 0, 0xFFC00007u},
        ElemCase{"gtNaNThresholdKeepsNumbers", Op::ThresholdGT, 5.0f, kQ1, 0, b(5.0f)},
        ElemCase{"ltBelow", Op::ThresholdLT, 0.0f, 1.0f, 0, b(1.0f)},
        ElemCase{"ltAbove", Op::ThresholdLT, 2.0f, 1.0f, 0, b(2.0f)},
        ElemCase{"ltNegInf", Op::ThresholdLT, -kInf, 1.0f, 0, b(1.0f)},
        ElemCase{"ltNegativeNaNIsBelow", Op::ThresholdLT, kNegQ7, 1.0f, 0, b(1.0f)},
        ElemCase{"ltPositiveNaNStays", Op::ThresholdLT, kQ5, 1.0f, 0, 0x7FC00005u},
        ElemCase{"set", Op::Set, -0.0f, 0, 0, 0x80000000u}),
    ::testing::PrintToStringParamName());

// Three-channel Set and MulC take one value per channel, not one value for all. Channel 0 becomes
// 1 × 0.5, channel 1 becomes 2 × −1, and channel 2 becomes 3 × 4 = 12.
TEST(PrimElemThreeChannel, MulCAndSetUseOneValuePerChannel) {
    PrimGrid<float> g(4, 2, 3, 2, 1, -77.0f);
    const float values[3] = {1.0f, 2.0f, 3.0f};
    // Set writes the three values into each pixel in channel order; the multiply then works on
    // those.
    EXPECT_EQ(ippiSet_32f_C3R(values, g.origin(), g.step(), {4, 2}), kPrimOk);
    const float factors[3] = {0.5f, -1.0f, 4.0f};
    EXPECT_EQ(ippiMulC_32f_C3IR(factors, g.origin(), g.step(), {4, 2}), kPrimOk);
    PrimGrid<float> expect(4, 2, 3, 2, 1, -77.0f);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            expect(x, y, 0) = 0.5f;
            expect(x, y, 1) = -2.0f;
            expect(x, y, 2) = 12.0f;
        }
    EXPECT_TRUE(g.sameBits(expect));
}

// ---- conversions ------------------------------------------------------------------------------

struct ToShortCase {
    // Float written into every element of the region.
    float in;
    int16_t out;
    friend void PrintTo(const ToShortCase& c, std::ostream* os) { *os << caseName("In", c.in, "Out", c.out); }
};

class PrimToShort : public ::testing::TestWithParam<ToShortCase> {};

// Conversion to int16 rounds ties to even and clamps to [−32768, 32767]. Both channel layouts must
// agree on every case.
TEST_P(PrimToShort, RoundsTiesToEvenAndSaturatesInBothLayouts) {
    const ToShortCase c = GetParam();
    for (int ch : {1, 3}) {
        // 17 columns is an odd width, so a row is not a whole number of any power-of-two block.
        PrimGrid<float> src(17, 2, ch, 2, 1, 0.0f);
        // The destination fill differs from every expected output, so stray writes outside the
        // region are detected.
        PrimGrid<int16_t> dst(17, 2, ch, 2, 1, 1234);
        fillRegion(src, ch, c.in);
        const int status = ch == 1 ? ippiConvert_32f16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), {17, 2})
                                   : ippiConvert_32f16s_C3R(src.origin(), src.step(), dst.origin(), dst.step(), {17, 2});
        EXPECT_EQ(status, kPrimOk);
        PrimGrid<int16_t> expect(17, 2, ch, 2, 1, 1234);
        fillRegion(expect, ch, c.out);
        EXPECT_TRUE(dst.sameBits(expect)) << "channels " << ch << ": got " << dst(0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, PrimToShort,
    ::testing::Values(ToShortCase{0.5f, 0}, ToShortCase{1.5f, 2}, ToShortCase{2.5f, 2}, ToShortCase{3.5f, 4},
                      ToShortCase{-0.5f, 0}, ToShortCase{-1.5f, -2}, ToShortCase{-2.5f, -2},
                      ToShortCase{0.49999997f, 0}, ToShortCase{0.50000006f, 1}, ToShortCase{-0.0f, 0},
                      ToShortCase{1e-40f, 0}, ToShortCase{32766.5f, 32766}, ToShortCase{32766.75f, 32767},
                      ToShortCase{32767.0f, 32767}, ToShortCase{32767.5f, 32767}, ToShortCase{1e10f, 32767},
                      ToShortCase{kInf, 32767}, ToShortCase{-32767.5f, -32768}, ToShortCase{-32768.0f, -32768},
                      ToShortCase{-32768.5f, -32768}, ToShortCase{-1e10f, -32768}, ToShortCase{-kInf, -32768},
                      ToShortCase{nanBits(0x7FC00000u), -32768}, ToShortCase{nanBits(0xFFC00000u), -32768},
                      ToShortCase{nanBits(0x7F800001u), -32768}),
    ::testing::PrintToStringParamName());

// Every uint8 and int16 value is exactly representable as a float, so the results are compared
// with ==.
TEST(PrimConvert, IntegersBecomeEqualFloats) {
    PrimGrid<uint8_t> u(4, 1, 3, 2, 1, 9);
    PrimGrid<int16_t> s(4, 1, 3, 2, 1, 9);
    // Twelve values fill four three-channel pixels, or twelve one-channel pixels. The loop writes
    // them through origin()[i] as one contiguous row.
    const uint8_t bytes[12] = {0, 1, 2, 127, 128, 200, 254, 255, 3, 4, 5, 6};
    const int16_t shorts[12] = {-32768, -32767, -1, 0, 1, 2, 32766, 32767, 100, -100, 7, -7};
    for (int i = 0; i < 12; ++i) {
        u.origin()[i] = bytes[i];
        s.origin()[i] = shorts[i];
    }
    // f16c1 is 12 pixels wide with one channel, so it takes the same twelve shorts as one row.
    PrimGrid<float> f8(4, 1, 3, 2, 1, -9.0f), f16(4, 1, 3, 2, 1, -9.0f), f16c1(12, 1, 1, 2, 1, -9.0f);
    EXPECT_EQ(ippiConvert_8u32f_C3R(u.origin(), u.step(), f8.origin(), f8.step(), {4, 1}), kPrimOk);
    EXPECT_EQ(ippiConvert_16s32f_C3R(s.origin(), s.step(), f16.origin(), f16.step(), {4, 1}), kPrimOk);
    EXPECT_EQ(ippiConvert_16s32f_C1R(s.origin(), s.step(), f16c1.origin(), f16c1.step(), {12, 1}), kPrimOk);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f8.origin()[i], static_cast<float>(bytes[i]));
        EXPECT_EQ(f16.origin()[i], static_cast<float>(shorts[i]));
        EXPECT_EQ(f16c1.origin()[i], static_cast<float>(shorts[i]));
    }
    // Element 12 lies just past the region's last element in the row, so it must keep its fill.
    EXPECT_EQ(f8.origin()[12], -9.0f);
    EXPECT_EQ(f16c1.origin()[12], -9.0f);
}

// ---- copies and replicated borders ------------------------------------------------------------------

TEST(PrimCopy, PlainAndChannelCopiesKeepEverythingElse) {
    // Distinct values 10·y + x make any misplaced pixel visible.
    PrimGrid<float> src(5, 3, 1, 2, 1, 0.0f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) src(x, y) = static_cast<float>(10 * y + x);
    PrimGrid<float> plain(5, 3, 1, 1, 3, -1.0f);
    EXPECT_EQ(ippiCopy_32f_C1R(src.origin(), src.step(), plain.origin(), plain.step(), {5, 3}), kPrimOk);
    PrimGrid<float> three(5, 3, 3, 1, 2, -1.0f);
    // origin() + 1 makes the one-channel copy land in channel 1 of each three-channel pixel;
    // channels 0 and 2 must keep −1.
    EXPECT_EQ(ippiCopy_32f_C1C3R(src.origin(), src.step(), three.origin() + 1, three.step(), {5, 3}), kPrimOk);
    PrimGrid<float> back(5, 3, 1, 2, 0, -1.0f);
    // Reads channel 1 back out of the interleaved grid, which should return the original plane.
    EXPECT_EQ(ippiCopy_32f_C3C1R(three.origin() + 1, three.step(), back.origin(), back.step(), {5, 3}), kPrimOk);
    PrimGrid<float> plainExpect(5, 3, 1, 1, 3, -1.0f), threeExpect(5, 3, 3, 1, 2, -1.0f), backExpect(5, 3, 1, 2, 0, -1.0f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Only channel 1 of the three-channel grid is expected to change; every other element
            // keeps its −1 fill.
            plainExpect(x, y) = backExpect(x, y) = threeExpect(x, y, 1) = src(x, y);
        }
    EXPECT_TRUE(plain.sameBits(plainExpect));
    EXPECT_TRUE(three.sameBits(threeExpect));
    EXPECT_TRUE(back.sameBits(backExpect));
}

TEST(PrimCopy, SixteenBitChannelCopies) {
    PrimGrid<int16_t> src(3, 2, 1, 1, 1, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src(x, y) = static_cast<int16_t>(-100 * y + x);
    PrimGrid<int16_t> three(3, 2, 3, 1, 1, 77), back(3, 2, 1, 1, 1, 77), plain(3, 2, 1, 2, 5, 77);
    // origin() + 2 targets channel 2; channels 0 and 1 must keep 77.
    EXPECT_EQ(ippiCopy_16s_C1C3R(src.origin(), src.step(), three.origin() + 2, three.step(), {3, 2}), kPrimOk);
    EXPECT_EQ(ippiCopy_16s_C3C1R(three.origin() + 2, three.step(), back.origin(), back.step(), {3, 2}), kPrimOk);
    EXPECT_EQ(ippiCopy_16s_C1R(src.origin(), src.step(), plain.origin(), plain.step(), {3, 2}), kPrimOk);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(three(x, y, 0), 77);
            EXPECT_EQ(three(x, y, 1), 77);
            EXPECT_EQ(three(x, y, 2), src(x, y));
            EXPECT_EQ(back(x, y), src(x, y));
            EXPECT_EQ(plain(x, y), src(x, y));
        }
    // The element just right of the region in row 0, and below it the one just left of the region
    // in row 1, must keep the fill.
    EXPECT_EQ(back(3, 0), 77);
    EXPECT_EQ(plain(-1, 1), 77);
}

// Places the 3 × 2 source at column 2, row 1 of a 7 × 6 destination and fills the rest by clamping
// to the nearest source pixel. Example: destination (0, 0) gives sx = clamp(−2) = 0 and sy =
// clamp(−1) = 0, while (6, 5) gives sx = min(4, 2) = 2 and sy = min(4, 1) = 1.
TEST(PrimReplicateBorder, EveryPixelRepeatsTheNearestSourcePixel) {
    const RoiSize srcRoi{3, 2}, dstRoi{7, 6};
    const int top = 1, left = 2;
    PrimGrid<uint8_t> src(3, 2, 3, 1, 1, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) src(x, y, c) = static_cast<uint8_t>(100 * c + 10 * y + x);
    PrimGrid<uint8_t> dst(7, 6, 3, 2, 1, 0xEE);
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C3R(src.origin(), src.step(), srcRoi, dst.origin(), dst.step(), dstRoi, top,
                                             left),
              kPrimOk);
    PrimGrid<uint8_t> expect(7, 6, 3, 2, 1, 0xEE);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c) {
                // Clamps the destination position, shifted by the placement, into the source's
                // 0..2 × 0..1 range.
                const int sx = std::min(std::max(x - left, 0), 2), sy = std::min(std::max(y - top, 0), 1);
                expect(x, y, c) = src(sx, sy, c);
            }
    EXPECT_TRUE(dst.sameBits(expect));
}

// 32-bit elements, including NaN bit patterns, must be copied as integers, unchanged bit for bit.
TEST(PrimReplicateBorder, WordsMoveBitForBit) {
    PrimGrid<int32_t> src(2, 2, 1, 1, 1, 0), dst(5, 4, 1, 1, 1, 0x11111111);
    // Two NaN patterns among the words would lose or alter payload bits if they went through float
    // arithmetic.
    const int32_t words[4] = {static_cast<int32_t>(0xFFC00007u), static_cast<int32_t>(0x7F800001u), -1, 0x7FC00005};
    src(0, 0) = words[0];
    src(1, 0) = words[1];
    src(0, 1) = words[2];
    src(1, 1) = words[3];
    EXPECT_EQ(ippiCopyReplicateBorder_32s_C1R(src.origin(), src.step(), {2, 2}, dst.origin(), dst.step(), {5, 4}, 0, 3),
              kPrimOk);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst(x, y), src(std::max(x - 3, 0), std::min(y, 1))) << x << "," << y;
}

// A destination region and placement into which the 3 × 2 source cannot be placed.
struct BorderRefusal {
    RoiSize dstRoi;
    int top;
    int left;
    friend void PrintTo(const BorderRefusal& c, std::ostream* os) {
        *os << caseName("Dst", by(c.dstRoi.width, c.dstRoi.height), "Top", c.top, "Left", c.left);
    }
};

class PrimReplicateRefusal : public ::testing::TestWithParam<BorderRefusal> {};

// Each refused call must return a negative status and leave every destination element as it was.
TEST_P(PrimReplicateRefusal, SourceThatDoesNotFitWritesNothing) {
    const BorderRefusal c = GetParam();
    PrimGrid<uint8_t> src(3, 2, 3, 1, 1, 5), dst(8, 8, 3, 1, 1, 0xEE);
    const PrimGrid<uint8_t> before = dst;
    EXPECT_LT(ippiCopyReplicateBorder_8u_C3R(src.origin(), src.step(), {3, 2}, dst.origin(), dst.step(), c.dstRoi, c.top,
                                             c.left),
              0);
    EXPECT_TRUE(dst.sameBits(before));
}

// Negative top or left; top + 2 = 6 > 5; left + 3 = 6 > 5; destination narrower or shorter than
// the source; zero width.
INSTANTIATE_TEST_SUITE_P(Cases, PrimReplicateRefusal,
                         ::testing::Values(BorderRefusal{{5, 5}, -1, 0}, BorderRefusal{{5, 5}, 0, -1},
                                           BorderRefusal{{5, 5}, 4, 0}, BorderRefusal{{5, 5}, 0, 3},
                                           BorderRefusal{{2, 5}, 0, 0}, BorderRefusal{{5, 1}, 0, 0},
                                           BorderRefusal{{0, 5}, 0, 0}),
                         ::testing::PrintToStringParamName());

// ---- 16-bit arithmetic ----------------------------------------------------------------------------

TEST(Prim16s, AddAndSubSaturateAndSubtractFirstFromSecond) {
    // The output grids have a fill of 99, so an element outside the 4 × 1 region can be checked.
    PrimGrid<int16_t> a(4, 1), b(4, 1), sum(4, 1, 1, 3, 1, 99), diff(4, 1, 1, 3, 1, 99);
    const int16_t av[4] = {30000, -30000, 5, -32768};
    const int16_t bv[4] = {30000, -30000, 3, 32767};
    for (int i = 0; i < 4; ++i) {
        a(i, 0) = av[i];
        b(i, 0) = bv[i];
    }
    EXPECT_EQ(ippiAdd_16s_C1RSfs(a.origin(), a.step(), b.origin(), b.step(), sum.origin(), sum.step(), {4, 1}, 0),
              kPrimOk);
    EXPECT_EQ(ippiSub_16s_C1RSfs(a.origin(), a.step(), b.origin(), b.step(), diff.origin(), diff.step(), {4, 1}, 0),
              kPrimOk);
    // 30000 + 30000 saturates to 32767, −60000 saturates to −32768, and −32768 + 32767 = −1.
    const int16_t sumExpect[4] = {32767, -32768, 8, -1};
    // Sub gives b − a: 30000 − 30000 = 0, 3 − 5 = −2, and 32767 − (−32768) = 65535, which
    // saturates to 32767.
    const int16_t diffExpect[4] = {0, 0, -2, 32767};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sum(i, 0), sumExpect[i]) << i;
        EXPECT_EQ(diff(i, 0), diffExpect[i]) << i;
    }
    // The element just past the region must keep 99.
    EXPECT_EQ(sum(4, 0), 99);
}

// Only a scale factor of 0 is accepted. Both 1 and −1 are refused, and nothing is written.
TEST(Prim16s, NonZeroScaleFactorIsRefused) {
    PrimGrid<int16_t> a(2, 2), b(2, 2), d(2, 2, 1, 1, 1, 99);
    const PrimGrid<int16_t> before = d;
    EXPECT_LT(ippiAdd_16s_C1RSfs(a.origin(), a.step(), b.origin(), b.step(), d.origin(), d.step(), {2, 2}, 1), 0);
    EXPECT_LT(ippiSub_16s_C1RSfs(a.origin(), a.step(), b.origin(), b.step(), d.origin(), d.step(), {2, 2}, -1), 0);
    EXPECT_TRUE(d.sameBits(before));
}

// ---- float filters ------------------------------------------------------------------------------

enum class FilterKind { Row, Column, TwoD };

// Runs one float filter with the region's top-left pixel at (x0, y0) of both
// grids, whose margins hold the taps' reach.
int runFloatFilter(FilterKind kind, PrimGrid<float>& src, PrimGrid<float>& dst, RoiSize roi,
                   const std::vector<float>& k, RoiSize kSize, RoiPoint anchor, int x0 = 0, int y0 = 0) {
    // at(x0, y0) gives the pixel where the region starts, so taps may reach into the surrounding
    // elements on any side.
    const float* s = src.at(x0, y0);
    float* d = dst.at(x0, y0);
    switch (kind) {
        case FilterKind::Row:
            return ippiFilterRow_32f_C1R(s, src.step(), d, dst.step(), roi, k.data(), kSize.width, anchor.x);
        case FilterKind::Column:
            return ippiFilterColumn_32f_C1R(s, src.step(), d, dst.step(), roi, k.data(), kSize.height, anchor.y);
        case FilterKind::TwoD:
            return ippiFilter_32f_C1R(s, src.step(), d, dst.step(), roi, k.data(), kSize, anchor);
    }
    // Only reached for a kind value outside the enum; −1 is a failing status.
    return -1;
}

// An impulse shows the orientation. With a 3-tap row kernel and anchor 1, output x = 4, 5, 6 get
// 1, 2, 3. Correlation would give 3, 2, 1.
TEST(PrimFloatFilter, AsymmetricKernelsConvolve) {
    // An impulse at (5, 5) comes out as the kernel laid forward from
    // (5 - anchor.x, 5 - anchor.y): convolution, not correlation.
    struct Case {
        FilterKind kind;
        RoiSize kSize;
        RoiPoint anchor;
    };
    const std::vector<float> k = {1, 2, 3, 4, 5, 6};
    // The 2D case is 3 wide and 2 high with anchor (1, 0), so rows 5 and 6 get 1 2 3 and 4 5 6.
    for (const Case& c : {Case{FilterKind::Row, {3, 1}, {1, 0}}, Case{FilterKind::Column, {1, 3}, {0, 1}},
                          Case{FilterKind::TwoD, {3, 2}, {1, 0}}}) {
        PrimGrid<float> src(11, 11, 1, 4, 1, 0.0f), dst(11, 11, 1, 4, 1, -1.0f);
        src(5, 5) = 1.0f;
        EXPECT_EQ(runFloatFilter(c.kind, src, dst, {11, 11}, k, c.kSize, c.anchor), kPrimOk);
        PrimGrid<float> expect(11, 11, 1, 4, 1, -1.0f);
        // The whole region must become zero apart from the kernel's footprint; the fill −1 stays
        // outside the region.
        fillRegion(expect, 1, 0.0f);
        for (int j = 0; j < c.kSize.height; ++j)
            for (int i = 0; i < c.kSize.width; ++i)
                expect(5 - c.anchor.x + i, 5 - c.anchor.y + j) = k[j * c.kSize.width + i];
        EXPECT_TRUE(dst.sameBits(expect)) << static_cast<int>(c.kind);
    }
}

// Places the samples so that the output pixel (4, 4) reads sample t where
// tap t (kernel order) reaches.
void placeTapSamples(FilterKind kind, PrimGrid<float>& src, RoiSize kSize, RoiPoint anchor,
                     const std::vector<float>& samples) {
    // Tap t sits at column t % width and row t / width (row by row), or at row t for a column
    // kernel. Under convolution, output (4, 4) reads it at (4 + anchor.x − i, 4 + anchor.y − j).
    // Example: a 4-tap row kernel with anchor 1 puts taps 0..3 at x = 5, 4, 3, 2.
    for (int t = 0; t < static_cast<int>(samples.size()); ++t) {
        const int i = kind == FilterKind::Column ? 0 : t % kSize.width;
        const int j = kind == FilterKind::Column ? t : t / kSize.width;
        src(4 + anchor.x - i, 4 + anchor.y - j) = samples[t];
    }
}

struct PrecisionCase {
    const char* name;
    std::vector<float> kernel;
    // Sample t is multiplied by kernel tap t.
    std::vector<float> samples;  // in tap order
    float expect;
};

TEST(PrimFloatFilter, ProductsAndSumInDoubleInTapOrderRoundedOnce) {
    // doubleProducts: (1 + 2^-12)^2 − (1 + 2^-11) is exactly 2^-24 in double.
    // doubleSumRoundedOnce: 1 + 3·2^-25 = 1 + 0.75 ulp, which rounds once to 1 + 2^-23.
    // kernelOrder: 2^60 − 2^60 + 1 + 0 = 1. Reversed, 1 − 2^60 loses the 1 in double, so the sum
    // ends at 0.
    const std::vector<PrecisionCase> cases = {
        // Single-precision products would lose the 2^-24.
        {"doubleProducts", {1.0f + 0x1p-12f, 1.0f}, {1.0f + 0x1p-12f, -(1.0f + 0x1p-11f)}, 0x1p-24f},
        // A single-precision sum would stay at 1; the double sum rounds up once.
        {"doubleSumRoundedOnce", {1, 1, 1, 1}, {1.0f, 0x1p-25f, 0x1p-25f, 0x1p-25f}, 1.0f + 0x1p-23f},
        // Only kernel order keeps the 1: 2^60 - 2^60 + 1.
        {"kernelOrder", {1, 1, 1, 1}, {0x1p60f, -0x1p60f, 1.0f, 0.0f}, 1.0f},
        {"kernelOrderReverse", {1, 1, 1, 1}, {0.0f, 1.0f, -0x1p60f, 0x1p60f}, 0.0f},
    };
    struct Shape {
        FilterKind kind;
        RoiSize kSize;
        RoiPoint anchor;
    };
    for (const PrecisionCase& c : cases) {
        // Kernel length picks the shapes: a row and a column of that length, plus a 2 × 2 shape
        // when there are four taps.
        const int n = static_cast<int>(c.kernel.size());
        std::vector<Shape> shapes = {{FilterKind::Row, {n, 1}, {1, 0}}, {FilterKind::Column, {1, n}, {0, 1}}};
        // With anchor (1, 1), the taps of a 2 × 2 kernel are summed in the same row-by-row order
        // as the samples placed for them.
        if (n == 4) shapes.push_back({FilterKind::TwoD, {2, 2}, {1, 1}});  // taps row by row
        for (const Shape& s : shapes) {
            PrimGrid<float> src(9, 9, 1, 4, 1, 0.0f), dst(9, 9, 1, 4, 1, -1.0f);
            placeTapSamples(s.kind, src, s.kSize, s.anchor, c.samples);
            // A 1 × 1 region at (4, 4) computes a single output. Every other destination element
            // must keep −1.
            EXPECT_EQ(runFloatFilter(s.kind, src, dst, {1, 1}, c.kernel, s.kSize, s.anchor, 4, 4), kPrimOk);
            PrimGrid<float> expect(9, 9, 1, 4, 1, -1.0f);
            expect(4, 4) = c.expect;
            EXPECT_TRUE(dst.sameBits(expect)) << c.name << " kind " << static_cast<int>(s.kind) << ": got "
                                              << dst(4, 4);
        }
    }
}

// ---- 16-bit filters with divisor ------------------------------------------------------------------

// Reference for one output: weights k/d (or k * (1/d)) in single, products and
// sum in double, rounded half away from zero, saturated.
int16_t ref16(const std::vector<int32_t>& k, int divisor, const std::vector<int16_t>& tapSamples, bool reciprocal) {
    // volatile stops the compiler from folding the division, so the two weight readings below stay
    // distinct.
    volatile float d = static_cast<float>(divisor);  // keeps the compiler from folding the reciprocal
    const float inv = 1.0f / d;
    double acc = 0.0;
    for (std::size_t i = 0; i < k.size(); ++i) {
        // Direct reading: k / d rounded to single. Reciprocal reading: k × (1/d), which can differ
        // from it in the last bit.
        const float w = reciprocal ? static_cast<float>(k[i]) * inv : static_cast<float>(k[i]) / d;
        acc += static_cast<double>(w) * static_cast<double>(tapSamples[i]);
    }
    // std::round rounds halves away from zero, so 0.5 → 1 and −2.5 → −3.
    const double r = std::round(acc);
    // Saturates to int16 after rounding; 32768.0 becomes 32767.
    return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

int run16sFilter(bool row, const PrimGrid<int16_t>& src, PrimGrid<int16_t>& dst, RoiSize roi,
                 const std::vector<int32_t>& k, int anchor, int divisor) {
    // The kernel length is passed as the tap count, so one helper serves every kernel size.
    const int n = static_cast<int>(k.size());
    return row ? ippiFilterRow_16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), roi, k.data(), n, anchor,
                                       divisor)
               : ippiFilterColumn_16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), roi, k.data(), n,
                                          anchor, divisor);
}

// Every output must match the direct k / d reading exactly. The counter proves the random data
// contains pixels where the reciprocal reading would give a different int16, so a match cannot be
// an accident.
TEST(Prim16sFilter, WeightsAreKernelOverDivisorDividedOnce) {
    // The 9-tap blur kernels whose reciprocal reading differs on some taps.
    const std::vector<std::pair<std::vector<int32_t>, int>> kernels = {
        {{310, 386, 451, 496, 512, 496, 451, 386, 310}, 3798},
        {{69, 166, 310, 451, 512, 451, 310, 166, 69}, 2504},
        {{0, 5, 69, 310, 512, 310, 69, 5, 0}, 1280}};
    std::mt19937 rng(12345);
    // Full int16 range, so sums also saturate.
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const int w = 160, h = 64;  // enough samples that the readings part somewhere
    for (bool row : {true, false}) {
        int readingsDiffer = 0;
        for (const auto& [k, divisor] : kernels) {
            PrimGrid<int16_t> src(w, h, 1, 4, 1, 0), dst(w, h, 1, 4, 1, 0);
            // Every element of the source is random, so taps that reach beyond the region read
            // random values too.
            for (int16_t& v : src.elems()) v = static_cast<int16_t>(sample(rng));
            ASSERT_EQ(run16sFilter(row, src, dst, {w, h}, k, 4, divisor), kPrimOk);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::vector<int16_t> taps(9);
                    // Anchor 4 with convolution order: tap i reads offset 4 − i, from +4 down to
                    // −4.
                    for (int i = 0; i < 9; ++i) taps[i] = row ? src(x + 4 - i, y) : src(x, y + 4 - i);
                    const int16_t expect = ref16(k, divisor, taps, false);
                    ASSERT_EQ(dst(x, y), expect) << "row " << row << " divisor " << divisor << " at " << x << "," << y;
                    // Counts pixels where multiplying by the reciprocal would produce a different
                    // result.
                    if (ref16(k, divisor, taps, true) != expect) ++readingsDiffer;
                }
        }
        EXPECT_GT(readingsDiffer, 0) << "the data does not tell the two readings apart (row " << row << ")";
    }
}

struct Round16Case {
    int32_t k;
    int divisor;
    int16_t sample;
    int16_t expect;
    friend void PrintTo(const Round16Case& c, std::ostream* os) {
        *os << caseName("K", c.k, "Divisor", c.divisor, "Sample", c.sample);
    }
};

class Prim16sRounding : public ::testing::TestWithParam<Round16Case> {};

// Single-tap kernels make the output k / divisor × sample. Each half rounds away from zero and
// each overflow saturates, in both directions.
TEST_P(Prim16sRounding, HalvesAwayFromZeroAndSaturates) {
    const Round16Case c = GetParam();
    for (bool row : {true, false}) {
        PrimGrid<int16_t> src(2, 2, 1, 1, 1, 0), dst(2, 2, 1, 1, 1, 99);
        fillRegion(src, 1, c.sample);
        // Tap count 1 with anchor 0 reads only the pixel itself.
        ASSERT_EQ(run16sFilter(row, src, dst, {2, 2}, {c.k}, 0, c.divisor), kPrimOk);
        PrimGrid<int16_t> expect(2, 2, 1, 1, 1, 99);
        fillRegion(expect, 1, c.expect);
        EXPECT_TRUE(dst.sameBits(expect)) << "row " << row << ": got " << dst(0, 0);
    }
}

// 1/2 × 1 = 0.5 → 1 and 2.5 → 3, where ties-to-even would give 0 and 2. 3 × 20000 saturates. −1 ×
// −32768 = 32768 saturates to 32767. A divisor of −1 is accepted: 2 / −1 × 7 = −14.
INSTANTIATE_TEST_SUITE_P(Values, Prim16sRounding,
                         ::testing::Values(Round16Case{1, 2, 1, 1}, Round16Case{1, 2, -1, -1}, Round16Case{1, 2, 3, 2},
                                           Round16Case{1, 2, 5, 3}, Round16Case{1, 2, -5, -3},
                                           Round16Case{1, 4, 1, 0}, Round16Case{3, 4, 1, 1},
                                           Round16Case{3, 1, 20000, 32767}, Round16Case{3, 1, -20000, -32768},
                                           Round16Case{-1, 1, -32768, 32767}, Round16Case{2, -1, 7, -14}),
                         ::testing::PrintToStringParamName());

// An impulse of 10 with kernel {1, 2, 3}, anchor 1 and divisor 1 lands as 10, 20, 30 at positions
// 2..4. A divisor of 0 is refused and leaves the output as it was.
TEST(Prim16sFilter, AsymmetricKernelConvolvesAndZeroDivisorIsRefused) {
    const std::vector<int32_t> k = {1, 2, 3};
    for (bool row : {true, false}) {
        PrimGrid<int16_t> src(7, 7, 1, 2, 1, 0), dst(7, 7, 1, 2, 1, -1);
        src(3, 3) = 10;
        ASSERT_EQ(run16sFilter(row, src, dst, {7, 7}, k, 1, 1), kPrimOk);
        PrimGrid<int16_t> expect(7, 7, 1, 2, 1, -1);
        fillRegion(expect, 1, int16_t{0});
        // Picks the row or the column through (3, 3), depending on the orientation under test.
        for (int i = 0; i < 3; ++i) (row ? expect(2 + i, 3) : expect(3, 2 + i)) = static_cast<int16_t>(10 * k[i]);
        EXPECT_TRUE(dst.sameBits(expect)) << "row " << row;
        const PrimGrid<int16_t> before = dst;
        EXPECT_LT(run16sFilter(row, src, dst, {7, 7}, k, 1, 0), 0);
        EXPECT_TRUE(dst.sameBits(before));
    }
}

// ---- morphology and medians -----------------------------------------------------------------------

TEST(PrimMorphology, DilateAndErodeTakeTheNeighbourhoodExtremes) {
    // The 1-element fill is overwritten by random values, so edge pixels compute against random
    // neighbours outside the region as well.
    PrimGrid<float> src(4, 3, 1, 1, 1, 0.0f), hi(4, 3, 1, 1, 1, -9.0f), lo(4, 3, 1, 1, 1, -9.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    for (float& v : src.elems()) v = u(rng);
    ASSERT_EQ(ippiDilate3x3_32f_C1R(src.origin(), src.step(), hi.origin(), hi.step(), {4, 3}), kPrimOk);
    ASSERT_EQ(ippiErode3x3_32f_C1R(src.origin(), src.step(), lo.origin(), lo.step(), {4, 3}), kPrimOk);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Start values lie outside the ±100 range the samples are drawn from.
            float mx = -1e30f, mn = 1e30f;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    mx = std::max(mx, src(x + i, y + j));
                    mn = std::min(mn, src(x + i, y + j));
                }
            EXPECT_EQ(hi(x, y), mx);
            EXPECT_EQ(lo(x, y), mn);
        }
    // Elements right of and left of the region keep −9.
    EXPECT_EQ(hi(4, 0), -9.0f);
    EXPECT_EQ(lo(-1, 2), -9.0f);
}

// A 1 × 1 region with a 3 × 3 neighbourhood. The nine values written are the neighbourhood in
// raster order.
TEST(PrimMorphology, NaNSamplesAreSkippedUnlessAllAreNaN) {
    const float qa = nanBits(0x7FC0000Au), qb = nanBits(0xFFC0000Bu);
    PrimGrid<float> src(1, 1, 1, 1, 0, 0.0f), hi(1, 1, 1, 1, 0, 0.0f), lo(1, 1, 1, 1, 0, 0.0f);
    const float mixed[9] = {qa, 2.0f, -3.0f, 5.0f, qb, 0.5f, -0.0f, 4.0f, 1.0f};
    std::copy(mixed, mixed + 9, src.elems().begin());
    // The statuses are not checked here; only the values written are.
    ippiDilate3x3_32f_C1R(src.origin(), src.step(), hi.origin(), hi.step(), {1, 1});
    ippiErode3x3_32f_C1R(src.origin(), src.step(), lo.origin(), lo.step(), {1, 1});
    // Both NaNs are passed over. The maximum of the remaining numbers is 5 and the minimum is −3.
    EXPECT_EQ(hi(0, 0), 5.0f);
    EXPECT_EQ(lo(0, 0), -3.0f);
    const float allNaN[9] = {qb, qa, qa, qa, qa, qa, qa, qa, qa};
    std::copy(allNaN, allNaN + 9, src.elems().begin());
    ippiDilate3x3_32f_C1R(src.origin(), src.step(), hi.origin(), hi.step(), {1, 1});
    ippiErode3x3_32f_C1R(src.origin(), src.step(), lo.origin(), lo.step(), {1, 1});
    EXPECT_EQ(floatBits(hi(0, 0)), 0xFFC0000Bu);  // the top-left one
    EXPECT_EQ(floatBits(lo(0, 0)), 0xFFC0000Bu);
    // −0 and +0 compare equal as the minimum. The result must be the −0 that comes first in raster
    // order, compared by bits.
    const float zeros[9] = {1.0f, -0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(zeros, zeros + 9, src.elems().begin());
    ippiErode3x3_32f_C1R(src.origin(), src.step(), lo.origin(), lo.step(), {1, 1});
    EXPECT_EQ(floatBits(lo(0, 0)), 0x80000000u);  // equal extremes: the first in raster order
}

// The median of centre and four neighbours: the spike's cross is −50, −50, 0, 0, 1000, whose
// median is 0.
TEST(PrimMedian, CrossTakesTheMedianOfFiveAndRemovesSpikes) {
    PrimGrid<int16_t> src(5, 5, 1, 1, 1, 0), dst(5, 5, 1, 1, 1, -1);
    src(2, 2) = 1000;   // isolated spike
    // The diagonal neighbours of (2, 1) are not in the cross; a square median would give 0.
    src(1, 0) = src(3, 0) = src(1, 2) = src(3, 2) = -50;
    src(2, 0) = 5;
    src(1, 1) = 6;
    src(3, 1) = 9;
    ASSERT_EQ(ippiFilterMedianCross_16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), {5, 5}), kPrimOk);
    EXPECT_EQ(dst(2, 2), 0);
    // Sorted, the cross is 0, 5, 6, 9, 1000, so the median is 6. The 3 × 3 square would add four
    // −50s and give 0.
    EXPECT_EQ(dst(2, 1), 6);  // up 5, left 6, centre 0, right 9, down 1000
    // The element right of the region keeps −1.
    EXPECT_EQ(dst(5, 2), -1);
}

// Naive median of a maskSize window anchored on each pixel.
int16_t naiveMedian(const PrimGrid<int16_t>& src, int x, int y, RoiSize mask, RoiPoint anchor) {
    std::vector<int16_t> v;
    for (int j = 0; j < mask.height; ++j)
        for (int i = 0; i < mask.width; ++i) v.push_back(src(x - anchor.x + i, y - anchor.y + j));
    std::sort(v.begin(), v.end());
    // Every mask tested has an odd number of elements, so size / 2 is the exact middle after
    // sorting.
    return v[v.size() / 2];
}

TEST(PrimMedian, SquareMasksMatchANaiveMedian) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> sample(-300, 300);
    struct Mask {
        RoiSize size;
        RoiPoint anchor;
    };
    // The 5 × 3 mask with anchor (0, 2) reaches four columns right and two rows up, so off-centre
    // anchors are covered.
    for (const Mask& m : {Mask{{3, 3}, {1, 1}}, Mask{{5, 5}, {2, 2}}, Mask{{7, 7}, {3, 3}}, Mask{{5, 3}, {0, 2}}}) {
        PrimGrid<int16_t> src(9, 6, 1, 7, 1, 0), dst(9, 6, 1, 7, 1, -1);
        for (int16_t& v : src.elems()) v = static_cast<int16_t>(sample(rng));
        ASSERT_EQ(ippiFilterMedian_16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), {9, 6}, m.size, m.anchor),
                  kPrimOk);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) EXPECT_EQ(dst(x, y), naiveMedian(src, x, y, m.size, m.anchor));
        EXPECT_EQ(dst(9, 0), -1);
    }
    PrimGrid<int16_t> src(3, 3, 1, 3, 1, 0), dst(3, 3, 1, 3, 1, -1);
    const PrimGrid<int16_t> before = dst;
    // The first call has mask width 4, and the second an anchor x of 3 with a mask only 3 wide.
    // Both are refused, and the earlier output stays untouched.
    EXPECT_LT(ippiFilterMedian_16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), {3, 3}, {4, 3}, {1, 1}), 0);
    EXPECT_LT(ippiFilterMedian_16s_C1R(src.origin(), src.step(), dst.origin(), dst.step(), {3, 3}, {3, 3}, {3, 1}), 0);
    EXPECT_TRUE(dst.sameBits(before));
}

// ---- resize ------------------------------------------------------------------------------------

TEST(PrimResize, UnitFactorCopiesAndCubicKeepsLinearRamps) {
    // The ramp 3x − 2y is linear, so a cubic resize has to reproduce it exactly away from the
    // borders.
    PrimGrid<float> src(6, 5, 1, 0, 2, 0.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) src(x, y) = static_cast<float>(3 * x - 2 * y);
    PrimGrid<float> same(6, 5, 1, 1, 1, -1.0f);
    // At a factor of 1 the output must be bit-identical to the source.
    ASSERT_EQ(ippiResize_32f_C1R(src.origin(), {6, 5}, src.step(), same.origin(), same.step(), {6, 5}, 1.0, 1.0,
                                 kInterCubic),
              kPrimOk);
    PrimGrid<float> expect(6, 5, 1, 1, 1, -1.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) expect(x, y) = src(x, y);
    EXPECT_TRUE(same.sameBits(expect));

    PrimGrid<float> big(12, 10, 1, 1, 1, -1.0f);
    ASSERT_EQ(ippiResize_32f_C1R(src.origin(), {6, 5}, src.step(), big.origin(), big.step(), {12, 10}, 2.0, 2.0,
                                 kInterCubic),
              kPrimOk);
    // Away from the replicated edges the cubic reproduces the ramp.
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 8; ++x) {
            // Pixel-centre mapping. x = 4 gives (4.5)/2 − 0.5 = 1.75, so with sy also 1.75 the
            // expected value is 3·1.75 − 2·1.75 = 1.75.
            const double sx = (x + 0.5) / 2 - 0.5, sy = (y + 0.5) / 2 - 0.5;
            EXPECT_NEAR(big(x, y), 3 * sx - 2 * sy, 1e-5) << x << "," << y;
        }
    // The element just right of the region keeps −1.
    EXPECT_EQ(big(12, 0), -1.0f);
    // Interpolation value 1 and an x factor of 0 are both refused.
    EXPECT_LT(ippiResize_32f_C1R(src.origin(), {6, 5}, src.step(), big.origin(), big.step(), {12, 10}, 2.0, 2.0, 1), 0);
    EXPECT_LT(ippiResize_32f_C1R(src.origin(), {6, 5}, src.step(), big.origin(), big.step(), {12, 10}, 0.0, 2.0,
                                 kInterCubic),
              0);
}

// ---- regions that do nothing ---------------------------------------------------------------------

// Every primitive once, on buffers large enough for any valid call; the
// destination pointer is null when nullDst is set.
struct Buffers {
    // Each grid has its own fill value, and all are 8 × 8 with three channels.
    PrimGrid<float> f1{8, 8, 3, 8, 1, 1.0f}, f2{8, 8, 3, 8, 1, 2.0f}, f3{8, 8, 3, 8, 1, 3.0f};
    PrimGrid<int16_t> s1{8, 8, 3, 8, 1, 4}, s2{8, 8, 3, 8, 1, 5}, s3{8, 8, 3, 8, 1, 6};
    PrimGrid<uint8_t> u1{8, 8, 3, 8, 1, 7}, u2{8, 8, 3, 8, 1, 8};
    PrimGrid<int32_t> w1{8, 8, 3, 8, 1, 9}, w2{8, 8, 3, 8, 1, 10};
    // When set, fd() and sd() (and the replicate calls) pass null as the destination.
    bool nullDst = false;
    float* fd() { return nullDst ? nullptr : f3.origin(); }
    int16_t* sd() { return nullDst ? nullptr : s3.origin(); }
    // Compares every grid, so a call that wrote into any buffer, source or destination, fails the
    // check.
    bool unchanged(const Buffers& o) const {
        return f1.sameBits(o.f1) && f2.sameBits(o.f2) && f3.sameBits(o.f3) && s1.sameBits(o.s1) &&
               s2.sameBits(o.s2) && s3.sameBits(o.s3) && u1.sameBits(o.u1) && u2.sameBits(o.u2) &&
               w1.sameBits(o.w1) && w2.sameBits(o.w2);
    }
};

using PrimCall = std::function<int(Buffers&, RoiSize, int step)>;

std::vector<std::pair<std::string, PrimCall>> everyPrimitive() {
    // Static, so the arrays the lambdas refer to outlive them. The nine-entry k serves both the
    // 3-tap and the 3 × 3 filters.
    static const float k[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A 1 2 1 kernel, used with divisor 4 by the 16-bit filters.
    static const int32_t ki[3] = {1, 2, 1};
    static const float v3[3] = {1, 2, 3};
    std::vector<std::pair<std::string, PrimCall>> calls = {
        {"Copy32f", [](Buffers& b, RoiSize r, int s) { return ippiCopy_32f_C1R(b.f1.origin(), s, b.fd(), s, r); }},
        {"Copy16s", [](Buffers& b, RoiSize r, int s) { return ippiCopy_16s_C1R(b.s1.origin(), s, b.sd(), s, r); }},
        {"Copy32fC1C3", [](Buffers& b, RoiSize r, int s) { return ippiCopy_32f_C1C3R(b.f1.origin(), s, b.fd(), s, r); }},
        {"Copy16sC1C3", [](Buffers& b, RoiSize r, int s) { return ippiCopy_16s_C1C3R(b.s1.origin(), s, b.sd(), s, r); }},
        {"Copy32fC3C1", [](Buffers& b, RoiSize r, int s) { return ippiCopy_32f_C3C1R(b.f1.origin(), s, b.fd(), s, r); }},
        {"Copy16sC3C1", [](Buffers& b, RoiSize r, int s) { return ippiCopy_16s_C3C1R(b.s1.origin(), s, b.sd(), s, r); }},
        {"Set32f", [](Buffers& b, RoiSize r, int s) { return ippiSet_32f_C1R(5.0f, b.fd(), s, r); }},
        {"Set32fC3", [](Buffers& b, RoiSize r, int s) { return ippiSet_32f_C3R(v3, b.fd(), s, r); }},
        {"Replicate8u",
         [](Buffers& b, RoiSize r, int s) {
             // The destination region is one larger than the source in each direction, with top =
             // left = 1. This fits for the valid 3 × 3 call, and still derives from r for the
             // refused cases.
             return ippiCopyReplicateBorder_8u_C3R(b.u1.origin(), s, r, b.nullDst ? nullptr : b.u2.origin(), s,
                                                   {r.width + 1, r.height + 1}, 1, 1);
         }},
        {"Replicate32s",
         [](Buffers& b, RoiSize r, int s) {
             return ippiCopyReplicateBorder_32s_C1R(b.w1.origin(), s, r, b.nullDst ? nullptr : b.w2.origin(), s,
                                                    {r.width + 1, r.height + 1}, 1, 1);
         }},
        {"Convert8u32f",
         [](Buffers& b, RoiSize r, int s) { return ippiConvert_8u32f_C3R(b.u1.origin(), s, b.fd(), s, r); }},
        {"Convert16s32f",
         [](Buffers& b, RoiSize r, int s) { return ippiConvert_16s32f_C1R(b.s1.origin(), s, b.fd(), s, r); }},
        {"Convert16s32fC3",
         [](Buffers& b, RoiSize r, int s) { return ippiConvert_16s32f_C3R(b.s1.origin(), s, b.fd(), s, r); }},
        {"Convert32f16s",
         [](Buffers& b, RoiSize r, int s) { return ippiConvert_32f16s_C1R(b.f1.origin(), s, b.sd(), s, r); }},
        {"Convert32f16sC3",
         [](Buffers& b, RoiSize r, int s) { return ippiConvert_32f16s_C3R(b.f1.origin(), s, b.sd(), s, r); }},
        {"Add", [](Buffers& b, RoiSize r, int s) { return ippiAdd_32f_C1IR(b.f1.origin(), s, b.fd(), s, r); }},
        {"AddC3", [](Buffers& b, RoiSize r, int s) { return ippiAdd_32f_C3IR(b.f1.origin(), s, b.fd(), s, r); }},
        {"Mul", [](Buffers& b, RoiSize r, int s) { return ippiMul_32f_C1IR(b.f1.origin(), s, b.fd(), s, r); }},
        {"SubI", [](Buffers& b, RoiSize r, int s) { return ippiSub_32f_C1IR(b.f1.origin(), s, b.fd(), s, r); }},
        {"Sub",
         [](Buffers& b, RoiSize r, int s) {
             return ippiSub_32f_C1R(b.f1.origin(), s, b.f2.origin(), s, b.fd(), s, r);
         }},
        {"Div", [](Buffers& b, RoiSize r, int s) { return ippiDiv_32f_C1IR(b.f1.origin(), s, b.fd(), s, r); }},
        {"AddC", [](Buffers& b, RoiSize r, int s) { return ippiAddC_32f_C1IR(1.0f, b.fd(), s, r); }},
        {"SubC", [](Buffers& b, RoiSize r, int s) { return ippiSubC_32f_C1IR(1.0f, b.fd(), s, r); }},
        {"MulC", [](Buffers& b, RoiSize r, int s) { return ippiMulC_32f_C1IR(2.0f, b.fd(), s, r); }},
        {"MulCR", [](Buffers& b, RoiSize r, int s) { return ippiMulC_32f_C1R(b.f1.origin(), s, 2.0f, b.fd(), s, r); }},
        {"MulC3", [](Buffers& b, RoiSize r, int s) { return ippiMulC_32f_C3IR(v3, b.fd(), s, r); }},
        {"AddProduct",
         [](Buffers& b, RoiSize r, int s) {
             return ippiAddProduct_32f_C1IR(b.f1.origin(), s, b.f2.origin(), s, b.fd(), s, r);
         }},
        {"Abs", [](Buffers& b, RoiSize r, int s) { return ippiAbs_32f_C1R(b.f1.origin(), s, b.fd(), s, r); }},
        {"AbsI", [](Buffers& b, RoiSize r, int s) { return ippiAbs_32f_C1IR(b.fd(), s, r); }},
        {"AbsDiff",
         [](Buffers& b, RoiSize r, int s) {
             return ippiAbsDiff_32f_C1R(b.f1.origin(), s, b.f2.origin(), s, b.fd(), s, r);
         }},
        {"AbsDiffC",
         [](Buffers& b, RoiSize r, int s) { return ippiAbsDiffC_32f_C1R(b.f1.origin(), s, b.fd(), s, r, 1.0f); }},
        {"Add16s",
         [](Buffers& b, RoiSize r, int s) {
             return ippiAdd_16s_C1RSfs(b.s1.origin(), s, b.s2.origin(), s, b.sd(), s, r, 0);
         }},
        {"Sub16s",
         [](Buffers& b, RoiSize r, int s) {
             return ippiSub_16s_C1RSfs(b.s1.origin(), s, b.s2.origin(), s, b.sd(), s, r, 0);
         }},
        {"ThresholdGT", [](Buffers& b, RoiSize r, int s) { return ippiThreshold_GT_32f_C1IR(b.fd(), s, r, 0.0f); }},
        {"ThresholdLT", [](Buffers& b, RoiSize r, int s) { return ippiThreshold_LT_32f_C1IR(b.fd(), s, r, 9.0f); }},
        {"FilterRow",
         [](Buffers& b, RoiSize r, int s) { return ippiFilterRow_32f_C1R(b.f1.origin(), s, b.fd(), s, r, k, 3, 1); }},
        {"FilterColumn",
         [](Buffers& b, RoiSize r, int s) {
             return ippiFilterColumn_32f_C1R(b.f1.origin(), s, b.fd(), s, r, k, 3, 1);
         }},
        {"Filter2D",
         [](Buffers& b, RoiSize r, int s) {
             return ippiFilter_32f_C1R(b.f1.origin(), s, b.fd(), s, r, k, {3, 3}, {1, 1});
         }},
        {"FilterRow16s",
         [](Buffers& b, RoiSize r, int s) {
             return ippiFilterRow_16s_C1R(b.s1.origin(), s, b.sd(), s, r, ki, 3, 1, 4);
         }},
        {"FilterColumn16s",
         [](Buffers& b, RoiSize r, int s) {
             return ippiFilterColumn_16s_C1R(b.s1.origin(), s, b.sd(), s, r, ki, 3, 1, 4);
         }},
        {"Dilate", [](Buffers& b, RoiSize r, int s) { return ippiDilate3x3_32f_C1R(b.f1.origin(), s, b.fd(), s, r); }},
        {"Erode", [](Buffers& b, RoiSize r, int s) { return ippiErode3x3_32f_C1R(b.f1.origin(), s, b.fd(), s, r); }},
        {"MedianCross",
         [](Buffers& b, RoiSize r, int s) { return ippiFilterMedianCross_16s_C1R(b.s1.origin(), s, b.sd(), s, r); }},
        {"Median",
         [](Buffers& b, RoiSize r, int s) {
             return ippiFilterMedian_16s_C1R(b.s1.origin(), s, b.sd(), s, r, {3, 3}, {1, 1});
         }},
        {"Resize",
         [](Buffers& b, RoiSize r, int s) {
             return ippiResize_32f_C1R(b.f1.origin(), r, s, b.fd(), s, r, 1.0, 1.0, kInterCubic);
         }},
    };
    // Each entry pairs a printable name with a call that takes its buffers, region and a shared
    // step.
    return calls;
}

TEST(PrimRegions, EmptyNegativeNullOrStepless) {
    // Every primitive is run through the same set of bad inputs.
    for (const auto& [name, call] : everyPrimitive()) {
        Buffers ref;
        const int step = ref.f1.step();  // the float grid's step serves every call
        {
            Buffers b;
            // The valid 3 × 3 call must succeed, so the refusals below come from the bad input and
            // not from the fixed arguments.
            EXPECT_EQ(call(b, {3, 3}, step), kPrimOk) << name << " (valid call)";
        }
        struct Bad {
            RoiSize roi;
            int step;
            bool nullDst;
        };
        // The cases: zero or negative width or height, INT32_MIN width, step 0, negative step, and
        // a null destination.
        for (const Bad& bad : {Bad{{0, 4}, step, false}, Bad{{4, 0}, step, false}, Bad{{-1, 4}, step, false},
                               Bad{{4, -3}, step, false}, Bad{{INT32_MIN, 2}, step, false}, Bad{{3, 3}, 0, false},
                               Bad{{3, 3}, -step, false}, Bad{{3, 3}, step, true}}) {
            // A fresh Buffers for every case, so a write from one case cannot hide behind another.
            Buffers b;
            b.nullDst = bad.nullDst;
            EXPECT_LT(call(b, bad.roi, bad.step), 0)
                << name << " roi " << bad.roi.width << "x" << bad.roi.height << " step " << bad.step;
            // Besides a negative status, no grid may differ from ref, whose fills are built the
            // same way.
            EXPECT_TRUE(b.unchanged(ref)) << name << " wrote for roi " << bad.roi.width << "x" << bad.roi.height
                                          << " step " << bad.step << " null " << bad.nullDst;
        }
    }
}

}  // namespace
