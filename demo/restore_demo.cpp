// Demo host: damages a photograph with a low-quality JPEG pass (libjpeg-turbo,
// default settings), restores it with deJpeg, writes the restored image and
// prints the PSNR against the original before and after, the trial count and
// the time.
//
//   korvex_demo original.ppm restored.ppm [quality=20] [shiftStep=1]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "korvexlib.h"

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool readPpm(const char* path, Image& img) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    int maxval = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &img.width, &img.height, &maxval) == 3 && maxval == 255 &&
                    img.width > 0 && img.height > 0 && img.width <= 65535 && img.height <= 65535 &&
                    std::fgetc(f) != EOF;
    if (ok) {
        // The size is multiplied in size_t, since 65535 x 65535 x 3, about 12.9 billion, does not
        // fit in an int.
        img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
        // A raster shorter than the header promises empties the buffer, and the empty check on
        // return then reports failure.
        if (std::fread(img.rgb.data(), 1, img.rgb.size(), f) != img.rgb.size()) img.rgb.clear();
    }
    std::fclose(f);
    return ok && !img.rgb.empty();
}

bool writePpm(const char* path, const Image& img) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    // The header matches what readPpm accepts: P6, the two sides and a maxval of 255, each
    // followed by one whitespace byte.
    std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
    const bool ok = std::fwrite(img.rgb.data(), 1, img.rgb.size(), f) == img.rgb.size();
    // The result of fclose is checked too, because buffered data may only fail to reach the file
    // when it is closed.
    return std::fclose(f) == 0 && ok;
}

// One ordinary JPEG compression and decompression at the given quality.
Image jpegDamage(const Image& src, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // With the standard libjpeg error manager, a fatal error ends the process, so the steps below
    // check no return codes. The same manager is used again for the decompressor.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* stream = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the compressed stream and its size into these two variables. It is
    // released with free once decoding is done.
    jpeg_mem_dest(&c, &stream, &size);
    c.image_width = static_cast<JDIMENSION>(src.width);
    c.image_height = static_cast<JDIMENSION>(src.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // The quality is set after jpeg_set_defaults, which would otherwise reset the quantization
    // tables. TRUE limits the table entries to baseline values.
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // JSAMPROW is not const, but the compressor only reads the row.
        JSAMPROW row = const_cast<unsigned char*>(&src.rgb[static_cast<size_t>(c.next_scanline) * src.width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);

    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, stream, size);
    jpeg_read_header(&d, TRUE);
    // The output colour space must be chosen between reading the header and starting
    // decompression.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    Image out;
    out.width = src.width;
    out.height = src.height;
    // The decoded image has the source's sides and three components, so its buffer is the same
    // size as the source's.
    out.rgb.resize(src.rgb.size());
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out.rgb[static_cast<size_t>(d.output_scanline) * out.width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::free(stream);
    // The size printed is the compressed stream's length in bytes.
    std::printf("JPEG quality %d: %lu bytes\n", quality, size);
    return out;
}

double psnr(const Image& a, const Image& b) {
    double se = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        se += d * d;
    }
    const double mse = se / static_cast<double>(a.rgb.size());
    // For example, an MSE of 100 gives 10 x log10(65025 / 100), about 28.13 dB. Identical images
    // give infinity.
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s original.ppm restored.ppm [quality=20] [shiftStep=1]\n", argv[0]);
        return 2;
    }
    const int quality = argc > 3 ? std::atoi(argv[3]) : 20;
    const int shiftStep = argc > 4 ? std::atoi(argv[4]) : 1;
    // atoi returns 0 for text that is not a number, so such text fails this check rather than
    // running with a zero.
    if (quality < 1 || quality > 100 || shiftStep < 1) {
        std::fprintf(stderr, "quality must be 1..100 and shiftStep at least 1\n");
        return 2;
    }
    Image original;
    if (!readPpm(argv[1], original)) {
        std::fprintf(stderr, "cannot read %s (binary 8-bit PPM expected)\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d x %d\n", argv[1], original.width, original.height);
    // The damaged copy is restored in place, so the same buffer serves as the before and after
    // image.
    Image restored = jpegDamage(original, quality);
    std::printf("PSNR before: %.2f dB\n", psnr(original, restored));

    const auto start = std::chrono::steady_clock::now();
    int trials = 0;
    // The timer spans only this call. The arguments are 8-bit samples, a pixel step of 3, a tight
    // row stride of 3 x width, the damaging pass's quality, and 0 for useJpeg2000, which selects
    // the JPEG codec.
    try {
        // mode 2: YCbCr with chroma halved both ways, as the damaging pass used.
        trials = deJpeg(0, restored.rgb.data(), 3, restored.width * 3, restored.width, restored.height, quality, 2,
                        shiftStep, 0);
    } catch (const MemoryException&) {
        // On this path no image is written.
        std::fprintf(stderr, "deJpeg: out of memory\n");
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("PSNR after:  %.2f dB\n", psnr(original, restored));
    std::printf("trials: %d, time: %.1f ms\n", trials, ms);
    if (!writePpm(argv[2], restored)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("restored image written to %s\n", argv[2]);
    // Exit status 1 when deJpeg reports no trials, even though the image has already been written.
    return trials > 0 ? 0 : 1;
}
