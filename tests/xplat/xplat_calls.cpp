// Cross-platform comparison: loads the built library (libkorvexlib.so through
// dlopen, korvexlib.dll through LoadLibrary), runs a fixed table of calls on
// the bundled photograph and prints, per call, its name, the result and an
// FNV-1a 64 digest of the caller's buffer afterwards. Two builds that compute
// the same bits print the same lines.
// Usage: korvex_xplat [--crops] LIBRARY PHOTO.ppm
// --crops skips the calls on the whole photograph and keeps those on windows
// of it, which still reach every function, both sample widths, both codecs
// and the open sharpening stage: the processor matrix (tests/cpu/) runs the
// table under an emulator, where a whole-photograph sharpening call alone
// takes most of a minute. Exit status 0 when every call ran.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_support.h"

namespace {

using host::DeJpegFn;
using host::DeJpegSharpenFn;
using host::PmYuvFn;
using host::fnv1a;
using host::openLibrary;
using host::symbol;

struct Library {
    DeJpegFn deJpeg = nullptr;
    DeJpegSharpenFn deJpegSharpen = nullptr;
    PmYuvFn pmYuv = nullptr;
};

struct Photo {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Binary PPM with a maximum value of 255 and no comments.
bool readPpm(const char* path, Photo& photo) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    int maxValue = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &photo.width, &photo.height, &maxValue) == 3 &&
                        maxValue == 255 && std::fgetc(f) != EOF && photo.width > 0 && photo.height > 0;
    if (header) {
        photo.rgb.resize(static_cast<size_t>(photo.width) * photo.height * 3);
        const bool whole = std::fread(photo.rgb.data(), 1, photo.rgb.size(), f) == photo.rgb.size();
        std::fclose(f);
        return whole;
    }
    std::fclose(f);
    return false;
}

// A window of the photograph in the caller's layout: pixelStep and rowStride
// in samples, the gaps filled with a fixed pattern that the calls must keep.
// 16-bit samples carry the photograph in their top 8 of 15 bits and a
// position pattern in the low 7, so that every bit reaches the library.
struct Image {
    bool is16;
    int pixelStep, rowStride, width, height;
    std::vector<uint8_t> s8;
    std::vector<uint16_t> s16;

    void* data() { return is16 ? static_cast<void*>(s16.data()) : static_cast<void*>(s8.data()); }
    uint64_t digest() const { return is16 ? fnv1a(s16.data(), s16.size() * 2) : fnv1a(s8.data(), s8.size()); }
};

struct Window {
    int x, y, width, height;
    bool checker = false;  // every other pixel inverted: extreme block-coefficient content
};

Image makeImage(const Photo& photo, Window w, bool is16, int pixelStep, int rowPad) {
    Image img{is16, pixelStep, w.width * pixelStep + rowPad, w.width, w.height, {}, {}};
    const size_t samples = static_cast<size_t>(img.rowStride) * w.height;
    if (is16)
        img.s16.assign(samples, 0x5A5A);
    else
        img.s8.assign(samples, 0xA5);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = photo.rgb[(static_cast<size_t>(w.y + y) * photo.width + (w.x + x)) * 3 + c];
                if (w.checker && (x + y) % 2 != 0) v = static_cast<uint8_t>(255 - v);
                const size_t at = static_cast<size_t>(y) * img.rowStride + static_cast<size_t>(x) * pixelStep + c;
                if (is16)
                    img.s16[at] = static_cast<uint16_t>((v << 7) | ((x * 5 + y * 3 + c * 11) & 127));
                else
                    img.s8[at] = v;
            }
    return img;
}

struct DeJpegCall {
    const char* name;
    Window window;
    bool is16;
    int pixelStep, rowPad, quality, mode, shiftStep, useJpeg2000;
};

struct SharpenCall {
    const char* name;
    Window window;
    bool is16;
    int quality, mode, shiftStep;
    float noise[3], gain[3];
};

struct YuvCall {
    const char* name;
    Window window;
    bool is16;
    int rowPad;
    double lumaGain, lumaEps, lumaSmoothX, lumaSmoothY, lumaEdgeGain, chromaSmoothX, chromaSmoothY;
    int chromaShiftX, chromaShiftY;
    double guideSmoothX, guideSmoothY, guideThreshold;
};

int pixelStepOf(const DeJpegCall& c) { return c.pixelStep; }
int pixelStepOf(const SharpenCall&) { return 3; }
int pixelStepOf(const YuvCall&) { return 3; }
int rowPadOf(const DeJpegCall& c) { return c.rowPad; }
int rowPadOf(const SharpenCall&) { return 0; }
int rowPadOf(const YuvCall& c) { return c.rowPad; }

constexpr Window kWhole{0, 0, 0, 0};  // the whole photograph
constexpr Window kFace{150, 60, 160, 120};
constexpr Window kOdd{33, 17, 101, 67};
constexpr Window kChecker{150, 60, 160, 120, true};

const DeJpegCall kDeJpegCalls[] = {
    {"deJpeg jpeg 8-bit q75 4:4:4 step1", kWhole, false, 3, 0, 75, 0x00, 1, 0},
    {"deJpeg jpeg 8-bit q1 4:2:0 step2", kWhole, false, 3, 0, 1, 0x02, 2, 0},
    {"deJpeg jpeg 8-bit q30 4:2:2 rgb step3", kOdd, false, 4, 5, 30, 0x11, 3, 0},
    {"deJpeg jpeg 8-bit q100 rgb 4:2:0 step4", kFace, false, 3, 0, 100, 0x12, 4, 0},
    {"deJpeg jpeg 16-bit q50 4:2:0 step2", kFace, true, 3, 0, 50, 0x02, 2, 0},
    {"deJpeg jpeg 16-bit q1 4:4:4 step1", kOdd, true, 4, 3, 1, 0x00, 1, 0},
    {"deJpeg jpeg 8-bit checker q1 4:4:4 step1", kChecker, false, 3, 0, 1, 0x00, 1, 0},
    {"deJpeg jpeg 8-bit checker q1 rgb 4:2:0 step2", kChecker, false, 3, 0, 1, 0x12, 2, 0},
    {"deJpeg jpeg 16-bit checker q3 4:2:2 step1", kChecker, true, 3, 0, 3, 0x01, 1, 0},
    {"deJpeg jpeg 8-bit shiftStep 0", kOdd, false, 3, 0, 75, 0x00, 0, 0},
    {"deJpeg jp2 8-bit q10 step2", kFace, false, 3, 0, 10, 0x00, 2, 1},
    {"deJpeg jp2 8-bit q1 step8", kWhole, false, 3, 0, 1, 0x00, 8, 1},
    {"deJpeg jp2 8-bit q40 step3", kOdd, false, 4, 2, 40, 0x00, 3, 1},
    {"deJpeg jp2 16-bit q25 step4", kFace, true, 3, 0, 25, 0x00, 4, 1},
    {"deJpeg jp2 8-bit q70 step1", kOdd, false, 3, 0, 70, 0x00, 1, 1},
};

const SharpenCall kSharpenCalls[] = {
    {"deJpeg_Sharpen 8-bit q60 step2 open", kWhole, false, 60, 0x00, 2, {1.0f, 2.0f, 4.0f}, {2.0f, 2.5f, 3.0f}},
    {"deJpeg_Sharpen 8-bit q1 step4 open", kFace, false, 1, 0x02, 4, {0.5f, 0.0f, 8.0f}, {1.0f, 4.0f, 1.5f}},
    {"deJpeg_Sharpen 16-bit q20 step3 open", kOdd, true, 20, 0x01, 3, {3.0f, 3.0f, 3.0f}, {2.0f, 2.0f, 2.0f}},
    {"deJpeg_Sharpen 8-bit q40 step8 closed", kFace, false, 40, 0x00, 8, {0.0f, 0.05f, 0.0f}, {1.0f, 1.0f, 1.0f}},
};

const YuvCall kYuvCalls[] = {
    {"pmYUVEdgeRGB 8-bit all stages", kWhole, false, 0, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1, 1, 1.0, 1.0, 0.02},
    {"pmYUVEdgeRGB 8-bit strong, shift -3 2", kOdd, false, 7, 3.0, 0.002, 3.0, 0.5, 4.0, 2.5, 0.7, -3, 2, 2.0, 0.5,
     0.005},
    {"pmYUVEdgeRGB 16-bit all stages", kFace, true, 0, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1, -1, 1.0, 1.0, 0.02},
    {"pmYUVEdgeRGB 16-bit luma only", kOdd, true, 4, 0.8, 0.05, 2.0, 2.0, 1.0, 0.0, 0.0, 0, 0, 0.0, 0.0, 0.0},
    {"pmYUVEdgeRGB 8-bit stages off", kFace, false, 0, 1.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0.0, 0.0, 0.0},
};

// Runs every call of a table on its window of the photograph and prints its
// line; with cropsOnly, only the calls on a window smaller than the whole.
// Calls without a pixel step or row padding of their own use 3 and 0.
template <typename Call, size_t N, typename Run>
void runTable(const Call (&calls)[N], const Photo& photo, bool cropsOnly, Run run) {
    for (const Call& c : calls) {
        if (cropsOnly && c.window.width == 0) continue;
        const Window w = c.window.width == 0 ? Window{0, 0, photo.width, photo.height, false} : c.window;
        Image img = makeImage(photo, w, c.is16, pixelStepOf(c), rowPadOf(c));
        const int result = run(c, img);
        std::printf("%s: result %d digest %016" PRIx64 "\n", c.name, result, img.digest());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool cropsOnly = argc == 4 && std::strcmp(argv[1], "--crops") == 0;
    if (argc != 3 && !cropsOnly) {
        std::fprintf(stderr, "usage: %s [--crops] LIBRARY PHOTO.ppm\n", argv[0]);
        return 2;
    }
    const char* libraryPath = argv[argc - 2];
    const char* photoPath = argv[argc - 1];
    Photo photo;
    if (!readPpm(photoPath, photo)) {
        std::fprintf(stderr, "korvex_xplat: cannot read %s\n", photoPath);
        return 1;
    }
    void* lib = openLibrary(libraryPath);
    if (lib == nullptr) {
        std::fprintf(stderr, "korvex_xplat: cannot load %s\n", libraryPath);
        return 1;
    }
    Library k;
    k.deJpeg = reinterpret_cast<DeJpegFn>(symbol(lib, "deJpeg"));
    k.deJpegSharpen = reinterpret_cast<DeJpegSharpenFn>(symbol(lib, "deJpeg_Sharpen"));
    k.pmYuv = reinterpret_cast<PmYuvFn>(symbol(lib, "pmYUVEdgeRGB"));
    if (k.deJpeg == nullptr || k.deJpegSharpen == nullptr || k.pmYuv == nullptr) {
        std::fprintf(stderr, "korvex_xplat: missing export\n");
        return 1;
    }

    runTable(kDeJpegCalls, photo, cropsOnly, [&](const DeJpegCall& c, Image& img) {
        return k.deJpeg(c.is16, img.data(), img.pixelStep, img.rowStride, img.width, img.height, c.quality, c.mode,
                        c.shiftStep, c.useJpeg2000);
    });
    runTable(kSharpenCalls, photo, cropsOnly, [&](const SharpenCall& c, Image& img) {
        return k.deJpegSharpen(c.is16, img.data(), img.pixelStep, img.rowStride, img.width, img.height, c.quality,
                               c.mode, c.shiftStep, c.noise, c.gain);
    });
    runTable(kYuvCalls, photo, cropsOnly, [&](const YuvCall& c, Image& img) {
        return k.pmYuv(c.is16, img.data(), img.rowStride, img.width, img.height, c.lumaGain, c.lumaEps,
                       c.lumaSmoothX, c.lumaSmoothY, c.lumaEdgeGain, c.chromaSmoothX, c.chromaSmoothY,
                       c.chromaShiftX, c.chromaShiftY, c.guideSmoothX, c.guideSmoothY, c.guideThreshold, 0);
    });
    return 0;
}
