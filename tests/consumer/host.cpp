// A small host built against the installed library, outside the source tree:
// once through the CMake package (find_package + korvexlib::korvexlib) and
// once through pkg-config. It includes the installed header, restores a small
// image with deJpeg, and catches MemoryException by type from a call whose
// work plane cannot be allocated (a width of -1), which must leave the image
// unchanged. Exit status 0 when all of this held.
#include <korvexlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
    const int w = 24, h = 16;
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                image[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>((x * 9 + y * 5 + c * 60) & 255);

    const int trials = deJpeg(0, image.data(), 3, w * 3, w, h, 30, 2, 4, 0);
    if (trials != 4) {
        std::fprintf(stderr, "consumer host: deJpeg returned %d trials, expected 4\n", trials);
        return 1;
    }

    const std::vector<uint8_t> before = image;
    try {
        deJpeg(0, image.data(), 3, w * 3, -1, 1, 30, 2, 4, 0);
        std::fprintf(stderr, "consumer host: a width of -1 raised nothing\n");
        return 1;
    } catch (const MemoryException&) {
        // expected: no work plane for a negative width
    }
    if (image != before) {
        std::fprintf(stderr, "consumer host: the failed call changed the image\n");
        return 1;
    }
    std::printf("consumer host: deJpeg gave %d trials; MemoryException caught by type\n", trials);
    return 0;
}
