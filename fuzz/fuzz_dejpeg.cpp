// libFuzzer harness of the exported deJpeg.
//
// In:  the fuzzer's bytes, read as is16, the geometry, quality, mode,
//      shiftStep, useJpeg2000, a 15-bit flag for 16-bit samples, then the
//      sample contents (fuzz_input.h).
// Out: one call on a guarded buffer; a broken rule of removal_checks.h or a
//      sanitizer report aborts the run.
#include <cstddef>
#include <cstdint>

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
    return 0;
}
