// libFuzzer harness of the exported deJpeg_Sharpen.
//
// In:  the fuzzer's bytes, read as is16, the geometry, quality, mode,
//      shiftStep, the three noise levels and the three maximum gains, a
//      15-bit flag for 16-bit samples, then the sample contents
//      (fuzz_input.h).
// Out: one call on a guarded buffer; the two setting arrays sit in blocks of
//      exactly three floats, so a read past them is reported, and must come
//      back unchanged. A broken rule of removal_checks.h or a sanitizer
//      report aborts the run. Where the samples lie apart in another layout
//      than the tight one, a second call on the same image laid out tightly
//      must give the same samples. With the sharpening stage closed, deJpeg
//      with the JPEG codec on a second copy must give the same buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    RemovalCall call = readRemovalCall(in);
    std::unique_ptr<float[]> noise(new float[3]);
    std::unique_ptr<float[]> gain(new float[3]);
    for (int k = 0; k < 3; ++k) noise[k] = in.real32();
    for (int k = 0; k < 3; ++k) gain[k] = in.real32();
    call.sharpenGate = gateOpen(noise.get(), gain.get());
    float noiseBefore[3];
    float gainBefore[3];
    std::memcpy(noiseBefore, noise.get(), sizeof noiseBefore);
    std::memcpy(gainBefore, gain.get(), sizeof gainBefore);
    const bool clampTo15Bits = (in.byte() & 1) != 0;
    const Geometry& g = call.geometry;
    GuardedImage image(call.is16 != 0, g, in.rest(), in.restSize(), inputHash(data, size), clampTo15Bits);
    if (traceCalls()) {
        char settings[200];
        std::snprintf(settings, sizeof settings, "noiseLevel %.9g %.9g %.9g, maxGain %.9g %.9g %.9g", noise[0],
                      noise[1], noise[2], gain[0], gain[1], gain[2]);
        traceRemoval("deJpeg_Sharpen", call, settings);
    }

    bool raised = false;
    int result = -1;
    image.enterCall();
    try {
        result = deJpeg_Sharpen(call.is16, image.image(), g.pixelStep, g.rowStride, g.width, g.height, call.quality,
                                call.mode, call.shiftStep, noise.get(), gain.get());
    } catch (const MemoryException&) {
        raised = true;
    }
    image.leaveCall();
    FUZZ_CHECK(std::memcmp(noiseBefore, noise.get(), sizeof noiseBefore) == 0);
    FUZZ_CHECK(std::memcmp(gainBefore, gain.get(), sizeof gainBefore) == 0);
    checkRemoval(image, call, raised, result);
    if (raised) return 0;

    if (worthTightComparison(image, g)) {
        std::vector<uint8_t> tight = image.tightCopy();
        deJpeg_Sharpen(call.is16 != 0 ? 1 : 0, tight.data(), 3, 3 * g.width, g.width, g.height, call.quality & 0xFF,
                       call.mode & 0xFF, call.shiftStep >= 8 ? 8 : call.shiftStep, noise.get(), gain.get());
        FUZZ_CHECK(image.matchesTight(tight));
    }
    // With the stage closed the call is deJpeg with the JPEG codec: the same
    // result and the same buffer.
    if (!call.sharpenGate && image.addressesAny()) {
        GuardedImage plain(call.is16 != 0, g, in.rest(), in.restSize(), inputHash(data, size), clampTo15Bits);
        plain.enterCall();
        const int plainResult = deJpeg(call.is16, plain.image(), g.pixelStep, g.rowStride, g.width, g.height,
                                       call.quality, call.mode, call.shiftStep, 0);
        plain.leaveCall();
        FUZZ_CHECK(plainResult == result);
        FUZZ_CHECK(plain.sameContents(image));
    }
    return 0;
}
