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
#include <string>
#include <vector>

#include "guarded_image.h"
#include "korvexlib.h"
#include "removal_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    RemovalCall call = readRemovalCall(in);
    const int useJpeg2000 = in.codec();
    call.jpeg = useJpeg2000 == 0;
    // A JPEG 2000 cycle on a strip's canvas takes about half a second under
    // the sanitizers: strips take one such trial.
    const bool strip = call.geometry.width > 48 || call.geometry.height > 48;
    if (!call.jpeg && strip && call.shiftStep >= 1) call.shiftStep = 8;
    const bool clampTo15Bits = (in.byte() & 1) != 0;
    const Geometry& g = call.geometry;
    GuardedImage image(call.is16 != 0, g, in.rest(), in.restSize(), inputHash(data, size), clampTo15Bits);
    traceRemoval("deJpeg", call, ("useJpeg2000 " + std::to_string(useJpeg2000)).c_str());

    bool raised = false;
    int result = -1;
    image.enterCall();
    try {
        result = deJpeg(call.is16, image.image(), g.pixelStep, g.rowStride, g.width, g.height, call.quality,
                        call.mode, call.shiftStep, useJpeg2000);
    } catch (const MemoryException&) {
        raised = true;
    }
    image.leaveCall();
    checkRemoval(image, call, raised, result);

    if (!raised && worthTightComparison(image, g)) {
        std::vector<uint8_t> tight = image.tightCopy();
        // Only what the interface says matters may differ from here on: any
        // non-zero is16 or useJpeg2000 acts as 1, only the low byte of quality
        // and of mode count, mode not at all for JPEG 2000, and every
        // shiftStep from 8 on gives the one trial at offset -4.
        const int sameMode = call.jpeg ? call.mode & 0xFF : 0;
        deJpeg(call.is16 != 0 ? 1 : 0, tight.data(), 3, 3 * g.width, g.width, g.height, call.quality & 0xFF,
               sameMode, call.shiftStep >= 8 ? 8 : call.shiftStep, call.jpeg ? 0 : 1);
        FUZZ_CHECK(image.matchesTight(tight));
    }
    return 0;
}
