// libFuzzer harness of the exported deJpeg.
//
// In:  the fuzzer's bytes, read as is16, the geometry, quality, mode,
//      shiftStep, useJpeg2000, a 15-bit flag for 16-bit samples, then the
//      sample contents (fuzz_input.h).
// Out: one call on a guarded buffer; a broken rule of removal_checks.h or a
//      sanitizer report aborts the run. Where the samples lie apart in
//      another layout than the tight one, a second call on the same image laid
//      out tightly, with the arguments that must not matter set to plain
//      values, must give the same samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "guarded_image.h"
#include "korvexlib.h"
#include "removal_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int is16 = in.is16();
    const Geometry g = readGeometry(in, false);
    const int quality = in.quality();
    const int mode = in.mode();
    const int shiftStep = stripShiftStep(in.shiftStep(), g);
    const int useJpeg2000 = in.codec();
    const bool clampTo15Bits = (in.byte() & 1) != 0;
    GuardedImage image(is16 != 0, g, in.rest(), in.restSize(), inputHash(data, size), clampTo15Bits);
    if (traceCalls()) {
        std::fprintf(stderr, "%s(is16 %d, pixelStep %d, rowStride %d, %d x %d, quality %d, mode %d, shiftStep %d%s%d)\n",
                     "deJpeg", is16, g.pixelStep, g.rowStride, g.width, g.height, quality, mode, shiftStep, ", useJpeg2000 ", useJpeg2000);
    }

    bool raised = false;
    int result = -1;
    image.enterCall();
    try {
        result = deJpeg(is16, image.image(), g.pixelStep, g.rowStride, g.width, g.height, quality, mode, shiftStep,
                        useJpeg2000);
    } catch (const MemoryException&) {
        raised = true;
    }
    image.leaveCall();
    checkRemoval(image, {is16, g, quality, shiftStep, useJpeg2000 == 0, false}, raised, result);
    if (!raised && worthTightComparison(image, g)) {
        std::vector<uint8_t> tight = image.tightCopy();
        // Only what the interface says matters may differ from here on: any
        // non-zero is16 or useJpeg2000 acts as 1, only the low byte of quality
        // and of mode count, mode not at all for JPEG 2000, and every
        // shiftStep from 8 on gives the one trial at offset -4.
        const int sameMode = useJpeg2000 != 0 ? 0 : mode & 0xFF;
        deJpeg(is16 != 0 ? 1 : 0, tight.data(), 3, 3 * g.width, g.width, g.height, quality & 0xFF, sameMode,
               shiftStep >= 8 ? 8 : shiftStep, useJpeg2000 != 0 ? 1 : 0);
        FUZZ_CHECK(image.matchesTight(tight));
    }
    return 0;
}
