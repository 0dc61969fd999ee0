// The sharpening stage of deJpeg_Sharpen alone on the photograph mosaic
// (1600 x 1200, 1.92 megapixels): the image as the stage's 16-bit integer
// plane, its three colour channels each sharpened at blur sigmas 4, 2 and 1
// with the settings the export passes (noise level 2, maximum gain 1.5,
// normFactor 3, minGain 0.1, 4 orientations), in each variant of the plane
// primitives (one this processor cannot run is skipped). The "px" counter is
// the time per pixel of the image.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dejpeg/dejpeg.h"
#include "frame/prim_table.h"
#include "frame/primitives.h"
#include "photo_mosaic.h"

namespace {

const bench::Photo& mosaic() {
    static const bench::Photo photo = bench::photoMosaic(bench::kMosaicWidth, bench::kMosaicHeight);
    return photo;
}

// The mosaic as the integer plane the stage receives.
void fillInteger(ImgPlane16s3& integer) {
    const bench::Photo& m = mosaic();
    for (int y = 0; y < m.height; ++y) {
        const uint8_t* src = m.rgb.data() + static_cast<size_t>(y) * m.width * 3;
        int16_t* row = integer.row(y);
        for (int i = 0; i < 3 * m.width; ++i) row[i] = src[i];
    }
}

void sharpenStage(benchmark::State& state, PrimVariant variant) {
    const PrimVariant previous = primCurrentVariant();
    if (!primUseVariant(variant)) {
        state.SkipWithError("variant not available on this processor");
        return;
    }
    const bench::Photo& m = mosaic();
    const float noise[3] = {2.0f, 2.0f, 2.0f};
    const float gain[3] = {1.5f, 1.5f, 1.5f};
    ImgPlane16s3 integer;
    planeAlloc16s3(integer, m.width, m.height);
    for (auto _ : state) {
        state.PauseTiming();
        fillInteger(integer);
        state.ResumeTiming();
        sharpenChannels(integer, noise, gain, false);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = benchmark::Counter(static_cast<double>(m.width) * m.height * state.iterations(),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    primUseVariant(previous);
}

}  // namespace

BENCHMARK_CAPTURE(sharpenStage, Generic, PrimVariant::Generic)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(sharpenStage, Avx2, PrimVariant::Avx2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(sharpenStage, Fma, PrimVariant::Fma)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(sharpenStage, Avx512, PrimVariant::Avx512)->Unit(benchmark::kMillisecond)->MinTime(2.0);
