// deJpeg with shiftStep 1 (64 trials) on a 2-megapixel image, against 64 bare
// libjpeg-turbo encode-decode cycles of a canvas of the same size and settings
// in the same process: the overhead of the trial loop around the codec.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "korvexlib.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 75;

std::vector<uint8_t> photoLikeImage(int w, int h) {
    std::mt19937 rng(1);
    std::vector<uint8_t> img(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = 128 + int(60 * std::sin(x * 0.013 + c) * std::cos(y * 0.021)) + int(rng() % 9) - 4;
                img[(size_t(y) * w + x) * 3 + c] = uint8_t(std::min(255, std::max(0, v)));
            }
    return img;
}

void BM_DeJpegShiftStep1(benchmark::State& state) {
    const std::vector<uint8_t> src = photoLikeImage(kWidth, kHeight);
    std::vector<uint8_t> img;
    for (auto _ : state) {
        state.PauseTiming();
        img = src;
        state.ResumeTiming();
        benchmark::DoNotOptimize(deJpeg(0, img.data(), 3, kWidth * 3, kWidth, kHeight, kQuality, 2, 1, 0));
    }
}
BENCHMARK(BM_DeJpegShiftStep1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One encode and decode of the canvas with the settings the trials use:
// YCbCr, chroma halved both ways, accurate integer DCT, replicated chroma.
void bareCycle(uint8_t* canvas, int stride, int w, int h, std::vector<uint8_t>& stream) {
    jpeg_error_mgr err;
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = stream.data();
    unsigned long size = stream.size();
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    c.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = canvas + size_t(c.next_scanline) * stride;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);

    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, out, size);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = canvas + size_t(d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    if (out != stream.data()) std::free(out);
}

void BM_Bare64LibjpegCycles(benchmark::State& state) {
    const int w = kWidth + 8, h = kHeight + 8, stride = (w * 3 + 31) / 32 * 32;
    const std::vector<uint8_t> src = photoLikeImage(kWidth, kHeight);
    std::vector<uint8_t> canvas(size_t(stride) * h), stream(size_t(stride) * h);
    for (auto _ : state) {
        for (int t = 0; t < 64; ++t) {
            state.PauseTiming();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * 3; ++x)
                    canvas[size_t(y) * stride + x] = src[size_t(std::min(y, kHeight - 1)) * kWidth * 3 +
                                                         std::min(x, kWidth * 3 - 3 + x % 3)];
            state.ResumeTiming();
            bareCycle(canvas.data(), stride, w, h, stream);
        }
    }
}
BENCHMARK(BM_Bare64LibjpegCycles)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
