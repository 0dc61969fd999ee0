// deJpeg_Sharpen: the artifact removal of deJpeg with the JPEG codec, then,
// when some scale asks for it, orientation-adaptive sharpening of every colour
// channel at three blur scales before the write-back.
#include "dejpeg/dejpeg.h"
#include "dejpeg/shifted_average.h"
#include "sharpen/sharpen.h"
#include "frame/primitives.h"

namespace {

// Blur sigma of the three sharpening scales, both axes.
constexpr float kScaleSigma[3] = {4.0f, 2.0f, 1.0f};
constexpr float kNormFactor = 3.0f;
constexpr float kMinGain = 0.1f;
constexpr int kOrientations = 4;

}  // namespace

// Tested scale by scale in this order, each single value widened to double.
bool sharpenGateOpen(const float* noiseLevel, const float* maxGain) {
    for (int k = 0; k < 3; ++k) {
        if (static_cast<double>(maxGain[k]) > 1.0) return true;
        if (static_cast<double>(noiseLevel[k]) > 0.05) return true;
    }
    return false;
}

void sharpenChannels(ImgPlane16s3& integer, const float* noiseLevel, const float* maxGain, bool is16) {
    float threshold[3];
    for (int k = 0; k < 3; ++k) threshold[k] = is16 ? noiseLevel[k] * 128.0f : noiseLevel[k];
    const RoiSize size{integer.width, integer.height};

    // The nine passes allocate and release the same work planes one after
    // another: the first pass's blocks serve all of them. The sharpening binds
    // its work planes to the scope of the plane it sharpens.
    PlaneReuseScope reuse;
    ImgPlane16s1 channel(&reuse);
    planeAlloc16s1(channel, size.width, size.height);
    if (integer.data == nullptr) return;  // no pixels: nothing to sharpen

    for (int c = 0; c < 3; ++c) {
        ippiCopy_16s_C3C1R(integer.data + c, integer.step, channel.data, channel.step, size);
        for (int k = 0; k < 3; ++k) {
            const float blurSigma[2] = {kScaleSigma[k], kScaleSigma[k]};
            sharpenOriented(channel, blurSigma, 0, threshold[k], kNormFactor, maxGain[k], kMinGain, kOrientations);
        }
        ippiCopy_16s_C1C3R(channel.data, channel.step, integer.data + c, integer.step, size);
    }
}

int deJpegSharpenCore(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality,
                      int mode, int shiftStep, const float* noiseLevel, const float* maxGain) {
    if (shiftStep < 1) return 0;
    const SampleBuffer buffer{is16, image, pixelStep, rowStride, width, height};
    const TrialSettings settings = trialSettingsFrom(quality, mode, shiftStep, TrialCodec::Jpeg);

    AveragingPlanes planes;
    StreamBuffer stream;
    const int count = averageShiftedTrials(buffer, settings, planes, stream);
    if (count == 0) return 0;
    stream.release();
    if (sharpenGateOpen(noiseLevel, maxGain)) {
        // The trials are over: only the sums live on, so the decoded rows and
        // the padded copy (newest first) make room for the stage's planes.
        planes.batch.reset();
        planes.padded.reset();
        // The sums become the rounded average in place: the integer plane
        // the stage sharpens channel by channel.
        roundAverage(planes.sums, count, is16 != 0);
        sharpenChannels(planes.sums, noiseLevel, maxGain, is16 != 0);
        writeWhole(planes.sums, buffer);
    } else {
        writeAverage(planes.sums, count, buffer);
    }
    return count;
}

extern "C" KORVEX_API int KORVEX_CALL deJpeg_Sharpen(int is16, void* image, int pixelStep, int rowStride, int width,
                                                     int height, int quality, int mode, int shiftStep,
                                                     const float* noiseLevel, const float* maxGain) {
    return deJpegSharpenCore(is16, image, pixelStep, rowStride, width, height, quality, mode, shiftStep, noiseLevel,
                             maxGain);
}
