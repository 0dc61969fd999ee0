// YUV edge enhancement on a 2-megapixel 8-bit image (1920 x 1080): the whole
// pmYUVEdgeRGB call with every stage on, and each stage on its own, in the
// generic and the AVX2 variant of the plane primitives. The "px" counter is
// the time per pixel of the image (shown in seconds with an SI prefix, e.g.
// 12.3n = 12.3 ns per pixel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

// The planes every stage starts from: the image's Y, U, V (and RGB).
struct StageInputs {
    ImgPlane32f3 rgb;
    ImgPlanes3 yuv;
    ImgPlane32f1 y, u, v;
    StageInputs() {
        const std::vector<uint8_t>& img = sourceImage();
        planeAlloc32f3(rgb, kWidth, kHeight);
        for (int r = 0; r < kHeight; ++r)
            for (int i = 0; i < 3 * kWidth; ++i) rgb.row(r)[i] = img[static_cast<size_t>(r) * 3 * kWidth + i] * 0.00390625f;
        planes3Alloc32f(yuv, kWidth, kHeight);
        rgbToYuvPlanes({0, 0, kWidth, kHeight}, rgb, yuv);
        ImgPlane32f1* planes[3] = {&y, &u, &v};
        for (int k = 0; k < 3; ++k) {
            planeAlloc32f1(*planes[k], kWidth, kHeight);
            ippiCopy_32f_C1R(yuv.plane(k), yuv.step, planes[k]->data, planes[k]->step, {kWidth, kHeight});
        }
    }
};

void copyAll(const ImgPlane32f1& src, ImgPlane32f1& dst) {
    ippiCopy_32f_C1R(src.data, src.step, dst.data, dst.step, {src.width, src.height});
}

void configure(YuvEdgeProc& p) {
    p.lumaGain = static_cast<float>(kLumaGain);
    p.lumaEps = static_cast<float>(kLumaEps);
    p.lumaSmoothX = p.lumaSmoothY = static_cast<float>(kLumaSmooth);
    p.lumaEdgeGain = static_cast<float>(kLumaEdgeGain);
    p.chromaSmoothX = p.chromaSmoothY = 0.0f;
    p.chromaShiftX = p.chromaShiftY = 0;
    p.guideSmoothX = p.guideSmoothY = 0.0f;
    p.guideThreshold = static_cast<float>(kGuideThreshold);
}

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

void perPixel(benchmark::State& state) {
    state.counters["px"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight,
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fullCall(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    std::vector<uint8_t> work = sourceImage();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), sourceImage().data(), work.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(pmYUVEdgeRGB(0, work.data(), 3 * kWidth, kWidth, kHeight, kLumaGain, kLumaEps,
                                              kLumaSmooth, kLumaSmooth, kLumaEdgeGain, kChromaSmooth, kChromaSmooth,
                                              kShift, kShift, kGuideSmooth, kGuideSmooth, kGuideThreshold, 0));
        benchmark::ClobberMemory();
    }
    perPixel(state);
}

void forwardTransform(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    for (auto _ : state) benchmark::DoNotOptimize(rgbToYuvPlanes({0, 0, kWidth, kHeight}, in.rgb, in.yuv));
    perPixel(state);
}

void backwardTransform(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    for (auto _ : state) benchmark::DoNotOptimize(yuvPlanesToRgb({0, 0, kWidth, kHeight}, in.yuv, in.rgb));
    perPixel(state);
}

void lumaStage(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    configure(proc);
    ImgPlane32f1 result;
    planeAlloc32f1(result, kWidth, kHeight);
    for (auto _ : state) benchmark::DoNotOptimize(proc.enhanceLuma(in.y, result));
    perPixel(state);
}

void chromaSmoothing(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    ImgPlane32f1 u, v;
    planeAlloc32f1(u, kWidth, kHeight);
    planeAlloc32f1(v, kWidth, kHeight);
    const float s = static_cast<float>(kChromaSmooth);
    for (auto _ : state) {
        state.PauseTiming();
        copyAll(in.u, u);
        copyAll(in.v, v);
        state.ResumeTiming();
        smoothPlane(u, s, s);
        smoothPlane(v, s, s);
    }
    perPixel(state);
}

void chromaShift(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    configure(proc);
    proc.lumaGain = 1.0f;
    proc.lumaEdgeGain = 0.0f;
    proc.lumaSmoothX = proc.lumaSmoothY = 0.0f;  // only the shift stage opens
    for (auto _ : state) {
        proc.chromaShiftX = proc.chromaShiftY = kShift;
        benchmark::DoNotOptimize(proc.runEdgeProc(in.y, in.u, in.v));
    }
    perPixel(state);
}

void guidedChroma(benchmark::State& state, PrimVariant variant) {
    VariantScope scope(state, variant);
    if (!scope.ok()) return;
    StageInputs in;
    // The inputs the stage sees in the full call: enhanced luma, smoothed and
    // shifted chroma.
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    configure(proc);
    proc.chromaSmoothX = proc.chromaSmoothY = static_cast<float>(kChromaSmooth);
    proc.chromaShiftX = proc.chromaShiftY = kShift;
    proc.runEdgeProc(in.y, in.u, in.v);
    const GuideSettings g{static_cast<float>(kGuideSmooth), static_cast<float>(kGuideSmooth),
                          static_cast<float>(kGuideThreshold)};
    ImgPlane32f1 t1, t2;
    planeAlloc32f1(t1, kWidth, kHeight);
    planeAlloc32f1(t2, kWidth, kHeight);
    for (auto _ : state) benchmark::DoNotOptimize(guideChroma(g, in.y, in.u, in.v, t1, t2));
    long replaced = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) replaced += *t1.at(x, y) != *in.u.at(x, y) || *t2.at(x, y) != *in.v.at(x, y);
    state.counters["changed%"] = 100.0 * replaced / (static_cast<double>(kWidth) * kHeight);
    perPixel(state);
}

}  // namespace

#define YUV_BENCH(fn)                                                                               \
    BENCHMARK_CAPTURE(fn, Generic, PrimVariant::Generic)->Unit(benchmark::kMillisecond)->MinTime(0.5); \
    BENCHMARK_CAPTURE(fn, Avx2, PrimVariant::Avx2)->Unit(benchmark::kMillisecond)->MinTime(0.5)

YUV_BENCH(fullCall);
YUV_BENCH(forwardTransform);
YUV_BENCH(backwardTransform);
YUV_BENCH(lumaStage);
YUV_BENCH(chromaSmoothing);
YUV_BENCH(chromaShift);
YUV_BENCH(guidedChroma);
