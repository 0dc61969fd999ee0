// libFuzzer harness of the exported pmYUVEdgeRGB.
//
// In:  the fuzzer's bytes, read as is16, the geometry (pixel step 3), the
//      twelve double settings and the two chroma shifts in argument order,
//      spareParam, a 15-bit flag for 16-bit samples, then the sample contents
//      (fuzz_input.h).
// Out: one call on a guarded buffer; a broken rule or a sanitizer report
//      aborts the run. The rules:
// - A negative side whose partner is not 0: MemoryException, buffer unchanged.
// - MemoryException otherwise only for enormous sides or for guide strengths
//   whose search window cannot be allocated (a negative radius, below -1.4,
//   or one past the 32-bit plane size), and then the buffer is unchanged.
// - Otherwise the result is 1, nothing outside the addressed samples changes
//   (nothing at all for an empty image) and 16-bit results are at most 32767.
// - Where the rows lie apart with another stride than the tight 3 x width, a
//   second call on the same image laid out tightly gives the same samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "guarded_image.h"
#include "korvexlib.h"

namespace {

// A guide strength s gives a search window of 2r + 1 pixels on its axis,
// r = trunc(s + 0.4), and the library allocates three windows of the size
// asked for: a radius of up to 2^28 on one axis with 0 on the other still
// gives allocatable planes of up to 2 GiB each. Legitimate, but no use to the
// fuzzer: strengths from 59 up to 2^28 are folded back below 59. Larger ones
// stay; their window rows cannot be sized and raise MemoryException at once.
double foldGuideStrength(double s) {
    if (std::isfinite(s) && s >= 59.0 && s < 268435456.0) return std::fmod(s, 59.0);
    return s;
}

// The guide stage may raise when it can run (a strength above 0.4) and a
// strength gives a window that cannot be allocated. Loose at the edges: the
// exact radius depends on rounding to single precision.
bool guideMayRaise(double sx, double sy) {
    const bool mayRun = sx > 0.39 || sy > 0.39;
    auto unsizable = [](double s) { return !std::isnan(s) && !(s > -0.9 && s < 59.0); };
    return mayRun && (unsizable(sx) || unsizable(sy));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int is16 = in.is16();
    const Geometry g = readGeometry(in, true);
    const double lumaGain = in.real64();
    const double lumaEps = in.real64();
    const double lumaSmoothX = in.real64();
    const double lumaSmoothY = in.real64();
    const double lumaEdgeGain = in.real64();
    const double chromaSmoothX = in.real64();
    const double chromaSmoothY = in.real64();
    const int chromaShiftX = in.shift();
    const int chromaShiftY = in.shift();
    const double guideSmoothX = foldGuideStrength(in.real64());
    const double guideSmoothY = foldGuideStrength(in.real64());
    const double guideThreshold = in.real64();
    const int spareParam = in.i32();
    const bool clampTo15Bits = (in.byte() & 1) != 0;
    GuardedImage image(is16 != 0, g, in.rest(), in.restSize(), inputHash(data, size), clampTo15Bits);
    if (traceCalls()) {
        std::fprintf(stderr,
                     "pmYUVEdgeRGB(is16 %d, rowStride %d, %d x %d, lumaGain %.17g, lumaEps %.17g, lumaSmooth %.17g "
                     "%.17g, lumaEdgeGain %.17g, chromaSmooth %.17g %.17g, chromaShift %d %d, guideSmooth %.17g "
                     "%.17g, guideThreshold %.17g, spareParam %d)\n",
                     is16, g.rowStride, g.width, g.height, lumaGain, lumaEps, lumaSmoothX, lumaSmoothY, lumaEdgeGain,
                     chromaSmoothX, chromaSmoothY, chromaShiftX, chromaShiftY, guideSmoothX, guideSmoothY,
                     guideThreshold, spareParam);
    }

    bool raised = false;
    int result = -1;
    image.enterCall();
    try {
        result = pmYUVEdgeRGB(is16, image.image(), g.rowStride, g.width, g.height, lumaGain, lumaEps, lumaSmoothX,
                              lumaSmoothY, lumaEdgeGain, chromaSmoothX, chromaSmoothY, chromaShiftX, chromaShiftY,
                              guideSmoothX, guideSmoothY, guideThreshold, spareParam);
    } catch (const MemoryException&) {
        raised = true;
    }
    image.leaveCall();

    if (negativeArea(g)) FUZZ_CHECK(raised);
    if (raised) {
        FUZZ_CHECK(g.width < 0 || g.height < 0 || g.width > 65536 || g.height > 65536 ||
                   guideMayRaise(guideSmoothX, guideSmoothY));
        FUZZ_CHECK(image.unchanged());
        return 0;
    }
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(image.untouchedOutside());
    if (!image.addressesAny()) {
        FUZZ_CHECK(image.unchanged());
        return 0;
    }
    if (is16 != 0) {
        for (size_t i = 0; i < image.addressedCount(); ++i) FUZZ_CHECK(image.after(i) <= 32767);
    }
    if (worthTightComparison(image, g)) {
        std::vector<uint8_t> tight = image.tightCopy();
        // Any non-zero is16 acts as 1.
        pmYUVEdgeRGB(is16 != 0 ? 1 : 0, tight.data(), 3 * g.width, g.width, g.height, lumaGain, lumaEps, lumaSmoothX, lumaSmoothY,
                     lumaEdgeGain, chromaSmoothX, chromaSmoothY, chromaShiftX, chromaShiftY, guideSmoothX,
                     guideSmoothY, guideThreshold, spareParam);
        FUZZ_CHECK(image.matchesTight(tight));
    }
    return 0;
}
