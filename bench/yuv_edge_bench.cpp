// YUV edge enhancement on a 2-megapixel 8-bit image (1920 x 1080): the whole
// pmYUVEdgeRGB call with every stage on, and each stage on its own, in the
// generic, AVX2, FMA and AVX-512 variants of the plane primitives (a variant
// this processor cannot run is skipped). The "px" counter is
// the time per pixel of the image (shown in seconds with an SI prefix, e.g.
// 12.3n = 12.3 ns per pixel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "frame/prim_table.h"
#include "frame/primitives.h"
#include "korvexlib.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/guide_chroma.h"
#include "yuvedge/yuv_planes.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Settings of the full call: every stage on.
constexpr double kLumaGain = 1.5, kLumaEps = 0.01, kLumaSmooth = 1.5, kLumaEdgeGain = 2.0;
constexpr double kChromaSmooth = 1.0, kGuideSmooth = 1.0, kGuideThreshold = 0.02;
constexpr int kShift = 1;

// A photograph-like RGB image: smooth shading, hard-edged blocks, fine noise.
const std::vector<uint8_t>& sourceImage() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> img(3 * static_cast<size_t>(kWidth) * kHeight);
        std::mt19937 gen(99);
        std::uniform_int_distribution<int> noise(-6, 6);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    double v = 120.0 + 60.0 * std::sin(x / (41.0 + 7 * c)) * std::cos(y / (57.0 - 5 * c));
                    if ((x / 96 + y / 72 + c) % 4 == 0) v += 50.0;
                    v += noise(gen);
                    img[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
        return img;
    }();
    return image;
}

// The planes every stage starts from (the image's RGB, Y, U and V), a
// processor with the luma settings of the full call and two result planes.
struct StageInputs {
    ImgPlane32f3 rgb;
    ImgPlanes3 yuv;
    ImgPlane32f1 y, u, v, r1, r2, u0, v0;
    YuvEdgeProc proc{1.5f, 1.5f, 0.01f, 1.0, 1.0};
    StageInputs() {
        const std::vector<uint8_t>& img = sourceImage();
        planeAlloc32f3(rgb, kWidth, kHeight);
        for (int r = 0; r < kHeight; ++r)
            for (int i = 0; i < 3 * kWidth; ++i) rgb.row(r)[i] = img[static_cast<size_t>(r) * 3 * kWidth + i] * 0.00390625f;
        planes3Alloc32f(yuv, kWidth, kHeight);
        rgbToYuvPlanes({0, 0, kWidth, kHeight}, rgb, yuv);
        ImgPlane32f1* planes[5] = {&y, &u, &v, &u0, &v0};
        for (int k = 0; k < 5; ++k) {
            planeAlloc32f1(*planes[k], kWidth, kHeight);
            ippiCopy_32f_C1R(yuv.plane(k < 3 ? k : k - 2), yuv.step, planes[k]->data, planes[k]->step, {kWidth, kHeight});
        }
        planeAlloc32f1(r1, kWidth, kHeight);
        planeAlloc32f1(r2, kWidth, kHeight);
        proc.lumaGain = static_cast<float>(kLumaGain);
        proc.lumaEps = static_cast<float>(kLumaEps);
        proc.lumaSmoothX = proc.lumaSmoothY = static_cast<float>(kLumaSmooth);
        proc.lumaEdgeGain = static_cast<float>(kLumaEdgeGain);
        proc.chromaSmoothX = proc.chromaSmoothY = 0.0f;
        proc.chromaShiftX = proc.chromaShiftY = 0;
        proc.guideSmoothX = proc.guideSmoothY = 0.0f;
        proc.guideThreshold = static_cast<float>(kGuideThreshold);
    }
    // U and V back to the image's chroma.
    void restoreChroma() {
        ippiCopy_32f_C1R(u0.data, u0.step, u.data, u.step, {kWidth, kHeight});
        ippiCopy_32f_C1R(v0.data, v0.step, v.data, v.step, {kWidth, kHeight});
    }
};

// Switches the primitives to a variant for one benchmark, and back after it.
class VariantScope {
public:
    VariantScope(benchmark::State& state, PrimVariant v) : previous_(primCurrentVariant()), ok_(primUseVariant(v)) {
        if (!ok_) state.SkipWithError("variant not available on this processor");
    }
    ~VariantScope() { primUseVariant(previous_); }
    bool ok() const { return ok_; }

private:
    PrimVariant previous_;
    bool ok_;
};

void untimed(benchmark::State& state, const std::function<void()>& f) {
    state.PauseTiming();
    f();
    state.ResumeTiming();
}

// Runs prepare once, then step per iteration, under the given variant; the
// "px" counter is the time per pixel of the image.
void runStage(benchmark::State& state, PrimVariant variant, const std::function<void(StageInputs&)>& prepare,
              const std::function<void(benchmark::State&, StageInputs&)>& step) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    prepare(in);
    for (auto _ : state) step(state, in);
    state.counters["px"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight,
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void nothing(StageInputs&) {}

void fullCall(benchmark::State& state, PrimVariant variant) {
    std::vector<uint8_t> work = sourceImage();
    runStage(state, variant, nothing, [&work](benchmark::State& st, StageInputs&) {
        untimed(st, [&] { std::memcpy(work.data(), sourceImage().data(), work.size()); });
        benchmark::DoNotOptimize(pmYUVEdgeRGB(0, work.data(), 3 * kWidth, kWidth, kHeight, kLumaGain, kLumaEps,
                                              kLumaSmooth, kLumaSmooth, kLumaEdgeGain, kChromaSmooth, kChromaSmooth,
                                              kShift, kShift, kGuideSmooth, kGuideSmooth, kGuideThreshold, 0));
    });
}

void forwardTransform(benchmark::State& state, PrimVariant variant) {
    runStage(state, variant, nothing, [](benchmark::State&, StageInputs& in) {
        benchmark::DoNotOptimize(rgbToYuvPlanes({0, 0, kWidth, kHeight}, in.rgb, in.yuv));
    });
}

void backwardTransform(benchmark::State& state, PrimVariant variant) {
    runStage(state, variant, nothing, [](benchmark::State&, StageInputs& in) {
        benchmark::DoNotOptimize(yuvPlanesToRgb({0, 0, kWidth, kHeight}, in.yuv, in.rgb));
    });
}

void lumaStage(benchmark::State& state, PrimVariant variant) {
    runStage(state, variant, nothing, [](benchmark::State&, StageInputs& in) {
        benchmark::DoNotOptimize(in.proc.enhanceLuma(in.y, in.r1));
    });
}

void chromaSmoothing(benchmark::State& state, PrimVariant variant) {
    const float s = static_cast<float>(kChromaSmooth);
    runStage(state, variant, nothing, [s](benchmark::State& st, StageInputs& in) {
        untimed(st, [&] { in.restoreChroma(); });
        smoothPlane(in.u, s, s);
        smoothPlane(in.v, s, s);
    });
}

// The shift stage alone, through runEdgeProc with every other gate closed.
void chromaShift(benchmark::State& state, PrimVariant variant) {
    const auto shiftOnly = [](StageInputs& in) {
        in.proc.lumaGain = 1.0f;
        in.proc.lumaEdgeGain = 0.0f;
        in.proc.lumaSmoothX = in.proc.lumaSmoothY = 0.0f;
    };
    runStage(state, variant, shiftOnly, [](benchmark::State&, StageInputs& in) {
        in.proc.chromaShiftX = in.proc.chromaShiftY = kShift;
        benchmark::DoNotOptimize(in.proc.runEdgeProc(in.y, in.u, in.v));
    });
}

// guideChroma on what it sees in the full call: enhanced luma, smoothed and
// shifted chroma. "changed%" is the share of pixels whose chroma it replaced.
void guidedChroma(benchmark::State& state, PrimVariant variant) {
    const auto stagesBefore = [](StageInputs& in) {
        in.proc.chromaSmoothX = in.proc.chromaSmoothY = static_cast<float>(kChromaSmooth);
        in.proc.chromaShiftX = in.proc.chromaShiftY = kShift;
        in.proc.runEdgeProc(in.y, in.u, in.v);
    };
    const GuideSettings g{static_cast<float>(kGuideSmooth), static_cast<float>(kGuideSmooth),
                          static_cast<float>(kGuideThreshold)};
    long changed = 0;
    runStage(state, variant, stagesBefore, [&](benchmark::State& st, StageInputs& in) {
        benchmark::DoNotOptimize(guideChroma(g, in.y, in.u, in.v, in.r1, in.r2));
        untimed(st, [&] {
            changed = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    changed += *in.r1.at(x, y) != *in.u.at(x, y) || *in.r2.at(x, y) != *in.v.at(x, y);
        });
    });
    state.counters["changed%"] = 100.0 * changed / (static_cast<double>(kWidth) * kHeight);
}

}  // namespace

#define YUV_BENCH(fn)                                                                               \
    BENCHMARK_CAPTURE(fn, Generic, PrimVariant::Generic)->Unit(benchmark::kMillisecond)->MinTime(0.5); \
    BENCHMARK_CAPTURE(fn, Avx2, PrimVariant::Avx2)->Unit(benchmark::kMillisecond)->MinTime(0.5);    \
    BENCHMARK_CAPTURE(fn, Fma, PrimVariant::Fma)->Unit(benchmark::kMillisecond)->MinTime(0.5);      \
    BENCHMARK_CAPTURE(fn, Avx512, PrimVariant::Avx512)->Unit(benchmark::kMillisecond)->MinTime(0.5)

YUV_BENCH(fullCall);
YUV_BENCH(forwardTransform);
YUV_BENCH(backwardTransform);
YUV_BENCH(lumaStage);
YUV_BENCH(chromaSmoothing);
YUV_BENCH(chromaShift);
YUV_BENCH(guidedChroma);
