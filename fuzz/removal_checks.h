// What deJpeg and deJpeg_Sharpen must have done to the guarded buffer.
//
// In:  the call's arguments as far as the checks need them, whether
//      MemoryException left the call, and the result.
// Out: nothing; a violated rule aborts the fuzzer run (FUZZ_CHECK).
// The rules:
// - shiftStep below 1: result 0, nothing read or written, no exception.
// - A negative side whose partner is not 0: MemoryException, buffer unchanged.
// - MemoryException only for negative or enormous sides, and then the buffer
//   is unchanged.
// - Otherwise the result is the trial count for shiftStep; no element outside
//   the addressed samples changes, and none at all for an empty image.
// - 16-bit results stay within 0..32767; without the sharpening stage they are
//   the truncated average scaled by 128, floor(128 x sum / count): at most
//   32640, and multiples of 128 / count unless there are 9 trials.
// - Where every JPEG cycle must fail and leave the placed canvas as it was
//   (quality byte 0, a 1 x 1 image, a canvas side past 65500), the result is
//   the working copy: 8-bit samples unchanged, 16-bit v as 128 x min(v >> 7,
//   255); with the sharpening stage running this still holds for images whose
//   side is 16 or less, which the stage leaves alone.
#pragma once

#include "guarded_image.h"

struct RemovalCall {
    int is16;
    Geometry geometry;
    int quality;
    int mode;
    int shiftStep;
    bool jpeg;         // the JPEG codec, not JPEG 2000
    bool sharpenGate;  // deJpeg_Sharpen with some scale above its limit
};

// Reads the arguments the two functions share: is16, the geometry, quality,
// mode and shiftStep. Strips longer than 48 pixels take at most 4 trials: 64
// codec cycles on a canvas of 65500 x 9 pixels take half a minute under the
// sanitizers, and the trial loop is the same on small images, which keep
// every step. The codec and the gate are left to the caller (JPEG, closed).
RemovalCall readRemovalCall(FuzzInput& in);

// Prints the shared arguments after the function's name, when tracing.
void traceRemoval(const char* function, const RemovalCall& call, const char* more);

void checkRemoval(const GuardedImage& image, const RemovalCall& call, bool raised, int result);
