// Speed of a built module as a host sees it: loads the library (libkorvexlib.so
// through dlopen, korvexlib.dll through LoadLibrary), runs the three exported
// functions on the 1600 x 1200 photograph mosaic and prints, per call, the best
// wall time of RUNS runs in milliseconds and an FNV-1a 64 digest of the output,
// so that two builds can be compared for speed and for identical bits:
//   deJpeg          shiftStep 1, quality 50, mode 2;
//   deJpeg_Sharpen  quality 50, mode 2, shiftStep 4, noise 2 and gain 1.5 for
//                   all three scales (the sharpening stage open);
//   pmYUVEdgeRGB    every stage on.
// Every run starts from a fresh copy of the mosaic; the copy is not timed.
// Output lines: "NAME ms BEST digest HEX". bench/dll/run.sh builds this program
// for Linux and for Windows and sets the two builds side by side.
// Usage: korvex_dll_bench LIBRARY [RUNS [CALL]]   (CALL: only that function,
// e.g. to profile it)
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../photo_mosaic.h"
#include "host/host_support.h"
#include "korvexlib.h"

namespace {

using host::DeJpegFn;
using host::DeJpegSharpenFn;
using host::PmYuvFn;
using host::openLibrary;
using host::symbol;

// Runs call RUNS times on fresh copies of the mosaic; prints the best time and
// the digest of the last output (every run computes the same bits).
template <typename Call>
void timeCall(const char* name, const char* only, const bench::Photo& mosaic, int runs, Call call) {
    if (only != nullptr && std::strcmp(only, name) != 0) return;
    std::vector<uint8_t> work;
    double best = 0.0;
    for (int r = 0; r < runs; ++r) {
        work = mosaic.rgb;
        const auto start = std::chrono::steady_clock::now();
        const int result = call(work.data(), mosaic.width, mosaic.height);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (result < 0) {
            std::fprintf(stderr, "korvex_dll_bench: %s returned %d\n", name, result);
            std::exit(1);
        }
        if (r == 0 || took.count() < best) best = took.count();
    }
    std::printf("%s ms %.1f digest %016" PRIx64 "\n", name, best, host::fnv1a(work.data(), work.size()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s LIBRARY [RUNS [CALL]]\n", argv[0]);
        return 2;
    }
    const int runs = argc >= 3 ? std::atoi(argv[2]) : 3;
    const char* only = argc == 4 ? argv[3] : nullptr;
    if (runs < 1) {
        std::fprintf(stderr, "korvex_dll_bench: RUNS must be at least 1\n");
        return 2;
    }
    void* lib = openLibrary(argv[1]);
    if (lib == nullptr) {
        std::fprintf(stderr, "korvex_dll_bench: cannot load %s\n", argv[1]);
        return 1;
    }
    const auto deJpegFn = reinterpret_cast<DeJpegFn>(symbol(lib, "deJpeg"));
    const auto sharpenFn = reinterpret_cast<DeJpegSharpenFn>(symbol(lib, "deJpeg_Sharpen"));
    const auto yuvFn = reinterpret_cast<PmYuvFn>(symbol(lib, "pmYUVEdgeRGB"));
    if (deJpegFn == nullptr || sharpenFn == nullptr || yuvFn == nullptr) {
        std::fprintf(stderr, "korvex_dll_bench: missing export\n");
        return 1;
    }
    const bench::Photo mosaic = bench::photoMosaic(bench::kMosaicWidth, bench::kMosaicHeight);

    timeCall("deJpeg", only, mosaic, runs, [&](uint8_t* rgb, int w, int h) {
        return deJpegFn(0, rgb, 3, 3 * w, w, h, 50, 2, 1, 0);
    });
    timeCall("deJpeg_Sharpen", only, mosaic, runs, [&](uint8_t* rgb, int w, int h) {
        const float noise[3] = {2.0f, 2.0f, 2.0f};
        const float gain[3] = {1.5f, 1.5f, 1.5f};
        return sharpenFn(0, rgb, 3, 3 * w, w, h, 50, 2, 4, noise, gain);
    });
    timeCall("pmYUVEdgeRGB", only, mosaic, runs, [&](uint8_t* rgb, int w, int h) {
        return yuvFn(0, rgb, 3 * w, w, h, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1, 1, 1.0, 1.0, 0.02, 0);
    });
    return 0;
}
