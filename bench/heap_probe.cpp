// One call of an export on the photograph mosaic (1600 x 1200, 8-bit), for
// measuring the call's peak heap under valgrind's massif (bench/heap_peak.sh):
//   korvex_heap_probe dejpeg [shiftStep]           deJpeg, JPEG, quality 50, mode 2,
//                                                  shiftStep 1 unless given
//   korvex_heap_probe dejpeg-jp2 [shiftStep]       deJpeg, JPEG 2000, quality 50,
//                                                  shiftStep 8 unless given
//   korvex_heap_probe dejpeg-sharpen [shiftStep]   deJpeg_Sharpen, quality 50, mode 2,
//                                                  noise level 2 and maximum gain 1.5
//                                                  at every scale (the stage runs),
//                                                  shiftStep 4 unless given
//   korvex_heap_probe yuv-edge                     pmYUVEdgeRGB with every stage on
// The JPEG trial loop's peak grows a little with the number of trials that
// run side by side (up to 8, one codec state each), so deJpeg runs all 64;
// the JPEG 2000 trials run one at a time, and the sharpening's peak comes
// after the trials, so those calls take fewer trials (valgrind is slow).
// The image lives in an anonymous mapping, not on the heap, and the mosaic's
// own vectors are released before the call, so the heap the call finds is the
// process's small fixed share. Under valgrind a massif snapshot of that share
// is written to the file named by KORVEX_HEAP_BEFORE (when set) just before
// the call; the script subtracts it from the peak.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KORVEX_HAVE_VALGRIND 1
#endif

#include "korvexlib.h"
#include "photo_mosaic.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: korvex_heap_probe dejpeg|dejpeg-jp2|dejpeg-sharpen|yuv-edge [shiftStep]\n");
    return 2;
}

void snapshotBefore() {
#ifdef KORVEX_HAVE_VALGRIND
    const char* path = std::getenv("KORVEX_HEAP_BEFORE");
    if (path != nullptr && RUNNING_ON_VALGRIND) {
        const std::string command = std::string("snapshot ") + path;
        VALGRIND_MONITOR_COMMAND(command.c_str());
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    const int shiftStep = argc > 2 ? std::atoi(argv[2]) : what == "dejpeg-jp2" ? 8 : what == "dejpeg-sharpen" ? 4 : 1;
    const int w = bench::kMosaicWidth;
    const int h = bench::kMosaicHeight;
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return 1;
    uint8_t* image = static_cast<uint8_t*>(mapped);
    {
        const bench::Photo m = bench::photoMosaic(w, h);
        std::memcpy(image, m.rgb.data(), bytes);
    }

    const float noise[3] = {2.0f, 2.0f, 2.0f};
    const float gain[3] = {1.5f, 1.5f, 1.5f};
    int result = 0;
    snapshotBefore();
    try {
        if (what == "dejpeg") {
            result = deJpeg(0, image, 3, 3 * w, w, h, 50, 2, shiftStep, 0);
        } else if (what == "dejpeg-jp2") {
            result = deJpeg(0, image, 3, 3 * w, w, h, 50, 2, shiftStep, 1);
        } else if (what == "dejpeg-sharpen") {
            result = deJpeg_Sharpen(0, image, 3, 3 * w, w, h, 50, 2, shiftStep, noise, gain);
        } else if (what == "yuv-edge") {
            result = pmYUVEdgeRGB(0, image, 3 * w, w, h, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1, 1, 1.0, 1.0, 0.02, 0);
        } else {
            return usage();
        }
    } catch (const MemoryException&) {
        std::fprintf(stderr, "MemoryException\n");
        return 1;
    }
    unsigned digest = 0;
    for (size_t i = 0; i < bytes; ++i) digest = digest * 31u + image[i];
    std::printf("%s: result %d, %d x %d pixels, digest %08x\n", what.c_str(), result, w, h, digest);
    munmap(mapped, bytes);
    return 0;
}
