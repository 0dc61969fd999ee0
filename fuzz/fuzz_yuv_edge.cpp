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
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "guarded_image.h"
#include "korvexlib.h"

namespace {

// Guide strengths from about 59 up to 13000 ask for search windows of up to
// some 2 GiB per plane, which the library allocates as asked: legitimate, but
// no use to the fuzzer. They are folded back below 59; larger ones stay (their
// windows cannot be sized and raise MemoryException at once).
double foldGuideStrength(double s) {
    if (std::isfinite(s) && s >= 59.0 && s < 13000.0) return std::fmod(s, 59.0);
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
    return 0;
}
