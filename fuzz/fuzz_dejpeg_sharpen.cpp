// libFuzzer harness of the exported deJpeg_Sharpen.
//
// In:  the fuzzer's bytes, read as is16, the geometry, quality, mode,
//      shiftStep, the three noise levels and the three maximum gains, a
//      15-bit flag for 16-bit samples, then the sample contents
//      (fuzz_input.h).
// Out: one call on a guarded buffer; the two setting arrays sit in blocks of
//      exactly three floats, so a read past them is reported, and must come
//      back unchanged. A broken rule of removal_checks.h or a sanitizer
//      report aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "guarded_image.h"
#include "korvexlib.h"
#include "removal_checks.h"

namespace {

// The gate of the sharpening stage: some maximum gain above 1.0 or noise
// level above 0.05, each single widened to double.
bool gateOpen(const float* noise, const float* gain) {
    for (int k = 0; k < 3; ++k) {
        if (static_cast<double>(gain[k]) > 1.0 || static_cast<double>(noise[k]) > 0.05) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int is16 = in.is16();
    const Geometry g = readGeometry(in, false);
    const int quality = in.quality();
    const int mode = in.mode();
    const int shiftStep = stripShiftStep(in.shiftStep(), g);
    std::unique_ptr<float[]> noise(new float[3]);
    std::unique_ptr<float[]> gain(new float[3]);
    for (int k = 0; k < 3; ++k) noise[k] = in.real32();
    for (int k = 0; k < 3; ++k) gain[k] = in.real32();
    float noiseBefore[3];
    float gainBefore[3];
    std::memcpy(noiseBefore, noise.get(), sizeof noiseBefore);
    std::memcpy(gainBefore, gain.get(), sizeof gainBefore);
    const bool clampTo15Bits = (in.byte() & 1) != 0;
    GuardedImage image(is16 != 0, g, in.rest(), in.restSize(), inputHash(data, size), clampTo15Bits);

    bool raised = false;
    int result = -1;
    image.enterCall();
    try {
        result = deJpeg_Sharpen(is16, image.image(), g.pixelStep, g.rowStride, g.width, g.height, quality, mode,
                                shiftStep, noise.get(), gain.get());
    } catch (const MemoryException&) {
        raised = true;
    }
    image.leaveCall();
    FUZZ_CHECK(std::memcmp(noiseBefore, noise.get(), sizeof noiseBefore) == 0);
    FUZZ_CHECK(std::memcmp(gainBefore, gain.get(), sizeof gainBefore) == 0);
    checkRemoval(image, {is16, g, quality, shiftStep, true, gateOpen(noise.get(), gain.get())}, raised, result);
    return 0;
}
