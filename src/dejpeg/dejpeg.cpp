// deJpeg: removes block-compression artifacts by averaging the image over
// re-compressions at every offset against the 8x8 block grid.
#include "dejpeg/dejpeg.h"

#include "dejpeg/shifted_average.h"

int deJpegCore(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality, int mode,
               int shiftStep, int useJpeg2000) {
    // With a step below 1 the offsets would never reach the end of the grid.
    if (shiftStep < 1) return 0;
    const SampleBuffer buffer{is16, image, pixelStep, rowStride, width, height};
    const TrialSettings settings =
        trialSettingsFrom(quality, mode, shiftStep, useJpeg2000 != 0 ? TrialCodec::Jpeg2000 : TrialCodec::Jpeg);

    AveragingPlanes planes;
    StreamBuffer stream;
    const int count = averageShiftedTrials(buffer, settings, planes, stream);
    if (count == 0) return 0;
    stream.release();
    writeAverage(planes.sums, count, buffer);
    return count;
}

extern "C" KORVEX_API int KORVEX_CALL deJpeg(int is16, void* image, int pixelStep, int rowStride, int width,
                                             int height, int quality, int mode, int shiftStep, int useJpeg2000) {
    return deJpegCore(is16, image, pixelStep, rowStride, width, height, quality, mode, shiftStep, useJpeg2000);
}
