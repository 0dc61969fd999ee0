// Checks shared by the deJpeg and deJpeg_Sharpen harnesses (see removal_checks.h).
#include "removal_checks.h"

#include <algorithm>

namespace {

constexpr int kJpegSideLimit = 65500;

// Every JPEG cycle fails before decoding and leaves the placed canvas.
bool everyCycleFails(const RemovalCall& call) {
    if (!call.jpeg) return false;
    const Geometry& g = call.geometry;
    const bool oneByOne = g.width == 1 && g.height == 1;
    const bool canvasTooLarge = g.width > kJpegSideLimit - 8 || g.height > kJpegSideLimit - 8;
    return (call.quality & 255) == 0 || oneByOne || canvasTooLarge;
}

uint32_t workingCopyValue(uint32_t v, bool wide) { return wide ? 128 * std::min<uint32_t>(v >> 7, 255) : v; }

}  // namespace

RemovalCall readRemovalCall(FuzzInput& in) {
    RemovalCall call{};
    call.is16 = in.is16();
    call.geometry = readGeometry(in, false);
    call.quality = in.quality();
    call.mode = in.mode();
    call.shiftStep = in.shiftStep();
    const Geometry& g = call.geometry;
    const bool strip = g.width > 48 || g.height > 48;
    if (strip && call.shiftStep >= 1 && call.shiftStep < 4) call.shiftStep = 4;
    call.jpeg = true;
    call.sharpenGate = false;
    return call;
}

void traceRemoval(const char* function, const RemovalCall& call, const char* more) {
    if (!traceCalls()) return;
    const Geometry& g = call.geometry;
    std::fprintf(stderr, "%s(is16 %d, pixelStep %d, rowStride %d, %d x %d, quality %d, mode %d, shiftStep %d, %s)\n",
                 function, call.is16, g.pixelStep, g.rowStride, g.width, g.height, call.quality, call.mode,
                 call.shiftStep, more);
}

void checkRemoval(const GuardedImage& image, const RemovalCall& call, bool raised, int result) {
    const Geometry& g = call.geometry;
    if (call.shiftStep < 1) {
        FUZZ_CHECK(!raised);
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(image.unchanged());
        return;
    }
    if (negativeArea(g)) FUZZ_CHECK(raised);
    if (raised) {
        FUZZ_CHECK(g.width < 0 || g.height < 0 || g.width > 65536 || g.height > 65536);
        FUZZ_CHECK(image.unchanged());
        return;
    }
    FUZZ_CHECK(result == expectedTrials(call.shiftStep));
    FUZZ_CHECK(image.untouchedOutside());
    if (!image.addressesAny()) {
        FUZZ_CHECK(image.unchanged());
        return;
    }

    const bool wide = call.is16 != 0;
    const bool smallForStage = g.width <= 16 || g.height <= 16;
    const bool workingCopy = everyCycleFails(call) && (!call.sharpenGate || smallForStage);
    for (size_t i = 0; i < image.addressedCount(); ++i) {
        const uint32_t after = image.after(i);
        if (wide) {
            FUZZ_CHECK(after <= 32767);
            if (!call.sharpenGate) {
                FUZZ_CHECK(after <= 32640);
                // 128 x sum / count: a multiple of 128 / count where that is whole.
                if (128 % result == 0) FUZZ_CHECK(after % (128 / result) == 0);
            }
        }
        // Overlapping samples are written more than once, but always with the
        // value derived from what that element held, so this holds for them too.
        if (workingCopy) FUZZ_CHECK(after == workingCopyValue(image.before(i), wide));
    }
}
