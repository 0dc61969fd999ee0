// The sharpening stage alone on a 2-megapixel image (1920 x 1080): three
// colour channels, each sharpened at blur sigmas 4, 2 and 1 with the settings
// the artifact removal passes (normFactor 3, minGain 0.1, 4 orientations), in
// the generic and the AVX2 variant of the plane primitives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "dejpeg/sharpen.h"
#include "frame/prim_table.h"
#include "frame/primitives.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photograph-like channel: smooth shading, a few hard edges, fine noise.
void makeChannel(ImgPlane16s1& p, int channel) {
    planeAlloc16s1(p, kWidth, kHeight);
    std::mt19937 gen(1234 + channel);
    std::uniform_int_distribution<int> noise(-300, 300);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double v = 14000.0 + 7000.0 * std::sin(x / (37.0 + channel)) * std::cos(y / 53.0);
            if ((x / 160 + y / 120) % 3 == channel) v += 6000.0;
            *p.at(x, y) = static_cast<int16_t>(std::lround(v) + noise(gen));
        }
    }
}

void sharpenStage(benchmark::State& state, PrimVariant variant) {
    const PrimVariant previous = primCurrentVariant();
    if (!primUseVariant(variant)) {
        state.SkipWithError("variant not available on this processor");
        return;
    }
    ImgPlane16s1 source[3];
    for (int c = 0; c < 3; ++c) makeChannel(source[c], c);
    ImgPlane16s1 work;
    planeAlloc16s1(work, kWidth, kHeight);

    const float sigmas[3][2] = {{4.0f, 4.0f}, {2.0f, 2.0f}, {1.0f, 1.0f}};
    const float threshold = 2.0f;
    const float maxGain = 2.0f;
    for (auto _ : state) {
        for (int c = 0; c < 3; ++c) {
            ippiCopy_16s_C1R(source[c].data, source[c].step, work.data, work.step, {kWidth, kHeight});
            for (const auto& sigma : sigmas) {
                benchmark::DoNotOptimize(sharpenOriented(work, sigma, 0, threshold, 3.0f, maxGain, 0.1f, 4));
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    primUseVariant(previous);
}

}  // namespace

BENCHMARK_CAPTURE(sharpenStage, Generic, PrimVariant::Generic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(sharpenStage, Avx2, PrimVariant::Avx2)->Unit(benchmark::kMillisecond)->Iterations(3);
