// The artifact removal against the codec it is built on, on the photograph
// mosaic (1600 x 1200), quality 50, mode 2 (YCbCr, first component 2x2),
// measured side by side in one process:
//   bare     64 libjpeg-turbo encode-decode cycles of the (w + 8) x (h + 8)
//            canvas, each with a fresh compress and decompress object, the same
//            stream settings as the trials, one canvas window per offset;
//   deJpeg   shiftStep 1 (64 trials);
//   open     deJpeg_Sharpen shiftStep 1 with the sharpening gate open
//            (noiseLevel {2, 2, 2}, maxGain {2, 2, 2});
//   closed   deJpeg_Sharpen shiftStep 1 with the gate closed.
// The four run interleaved in every repetition, so that a busy machine slows
// them alike; the counters are medians over the repetitions, and the ratios
// deJpeg / bare and stage / bare (stage = open - closed) come from them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "korvexlib.h"
#include "photo_mosaic.h"

namespace {

constexpr int kQuality = 50;
constexpr int kMode = 2;

// Annex K tables at quality 50, the trials' own.
constexpr int kBareQuality = 50;

// The image padded by 8 replicated pixels on every side: the canvas of trial
// offset (dx, dy) is the window whose top-left pixel is (4 - dx, 4 - dy).
struct Padded {
    int width = 0;  // image width + 16
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

Padded padImage(const bench::Photo& p) {
    Padded out;
    out.width = p.width + 16;
    out.height = p.height + 16;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const int sy = std::min(std::max(y - 8, 0), p.height - 1);
        for (int x = 0; x < out.width; ++x) {
            const int sx = std::min(std::max(x - 8, 0), p.width - 1);
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
                    p.rgb[(static_cast<size_t>(sy) * p.width + sx) * 3 + c];
        }
    }
    return out;
}

// One encode and decode as a caller of libjpeg-turbo writes it: YCbCr, the
// first component 2x2, accurate integer DCT, no optimised Huffman tables,
// chroma repeated (no fancy upsampling) on decoding; every row handed over in
// one call, the stream into a buffer of the canvas's byte size, the decoded
// rows into a separate output canvas.
void bareCycle(const Padded& src, int left, int top, int w, int h, std::vector<uint8_t>& stream,
               std::vector<uint8_t>& out, std::vector<JSAMPROW>& rows) {
    jpeg_error_mgr err;
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = stream.data();
    unsigned long size = stream.size();
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kBareQuality, TRUE);
    c.dct_method = JDCT_ISLOW;
    c.optimize_coding = FALSE;
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; ++y) rows[y] = const_cast<uint8_t*>(src.at(left, top + y));
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows.data() + c.next_scanline, c.image_height - c.next_scanline);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);

    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, buffer, size);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    const size_t outStep = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) rows[y] = out.data() + outStep * y;
    while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, rows.data() + d.output_scanline, d.output_height - d.output_scanline);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    if (buffer != stream.data()) std::free(buffer);  // only if the stream outgrew the buffer
}

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_TrialLoopAgainstBareCodec(benchmark::State& state) {
    const bench::Photo photo = bench::photoMosaic(bench::kMosaicWidth, bench::kMosaicHeight);
    const int w = photo.width, h = photo.height;
    const Padded padded = padImage(photo);
    const int cw = w + 8, ch = h + 8;
    const size_t canvasBytes = static_cast<size_t>((cw * 3 + 31) / 32 * 32) * ch;
    std::vector<uint8_t> stream(canvasBytes), out(static_cast<size_t>(cw) * ch * 3);
    std::vector<JSAMPROW> rows(static_cast<size_t>(ch));
    std::vector<uint8_t> img;

    const float open[3] = {2.0f, 2.0f, 2.0f};
    const float noNoise[3] = {0.0f, 0.0f, 0.0f};
    const float noGain[3] = {1.0f, 1.0f, 1.0f};
    auto deJpegRun = [&] {
        img = photo.rgb;
        const auto t = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(deJpeg(0, img.data(), 3, w * 3, w, h, kQuality, kMode, 1, 0));
        return secondsOf(t);
    };
    auto sharpenRun = [&](const float* noise, const float* gain) {
        img = photo.rgb;
        const auto t = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(deJpeg_Sharpen(0, img.data(), 3, w * 3, w, h, kQuality, kMode, 1, noise, gain));
        return secondsOf(t);
    };
    auto bareRun = [&] {
        const auto t = std::chrono::steady_clock::now();
        for (int dy = -4; dy < 4; ++dy)
            for (int dx = -4; dx < 4; ++dx) bareCycle(padded, 4 - dx, 4 - dy, cw, ch, stream, out, rows);
        benchmark::ClobberMemory();
        return secondsOf(t);
    };

    std::vector<double> bare, plain, stageOpen, stageClosed;
    for (auto _ : state) {
        bare.push_back(bareRun());
        plain.push_back(deJpegRun());
        stageOpen.push_back(sharpenRun(open, open));
        stageClosed.push_back(sharpenRun(noNoise, noGain));
        state.SetIterationTime(plain.back());
    }
    const double b = median(bare), p = median(plain), o = median(stageOpen), c = median(stageClosed);
    std::vector<double> ratioPlain, ratioStage;
    for (size_t i = 0; i < bare.size(); ++i) {
        ratioPlain.push_back(plain[i] / bare[i]);
        ratioStage.push_back((stageOpen[i] - stageClosed[i]) / bare[i]);
    }
    state.counters["bare64_ms"] = 1e3 * b;
    state.counters["deJpeg_ms"] = 1e3 * p;
    state.counters["sharpOpen_ms"] = 1e3 * o;
    state.counters["sharpClosed_ms"] = 1e3 * c;
    state.counters["deJpeg/bare"] = p / b;
    state.counters["stage/bare"] = (o - c) / b;
    // The same ratios taken within each repetition, then the median.
    state.counters["deJpeg/bare_med"] = median(ratioPlain);
    state.counters["stage/bare_med"] = median(ratioStage);
}
BENCHMARK(BM_TrialLoopAgainstBareCodec)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

}  // namespace
