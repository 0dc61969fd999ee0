// A host program that uses the library as a real host does: it loads the
// shared library at run time, resolves the exported functions by name, calls
// each of them, catches MemoryException by type, and unloads the library.
// Exit status 0 when everything behaved; a message and status 1 otherwise.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/host_support.h"

namespace {

// Under LeakSanitizer the library stays mapped after dlclose: its leak scan at
// exit crashes on the thread-local data of a codec library that was unmapped.
// The leak check itself still covers every call made here.
#if defined(KORVEX_HOST_KEEP_LOADED)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

using namespace host;

void exerciseDeJpeg(void* lib) {
    auto fn = reinterpret_cast<DeJpegFn>(dlsym(lib, "deJpeg"));
    check(fn != nullptr, "deJpeg resolves by name");
    if (fn == nullptr) return;
    std::vector<uint8_t> img = gradientImage(24, 16);
    check(fn(0, img.data(), 3, 24 * 3, 24, 16, 75, 0, 1, 0) == 64, "deJpeg with shiftStep 1 returns 64");
    std::vector<uint8_t> before = img;
    expectMemoryException([&] { fn(0, img.data(), 3, 24 * 3, -1, 5, 75, 0, 1, 0); },
                          "deJpeg width -1 raises MemoryException");
    check(img == before, "deJpeg leaves the buffer unchanged when it raises");
}

void exerciseDeJpegSharpen(void* lib) {
    auto fn = reinterpret_cast<DeJpegSharpenFn>(dlsym(lib, "deJpeg_Sharpen"));
    check(fn != nullptr, "deJpeg_Sharpen resolves by name");
    if (fn == nullptr) return;
    std::vector<uint8_t> img = gradientImage(40, 32);
    const float noise[3] = {2.0f, 2.0f, 2.0f};
    const float gain[3] = {2.0f, 2.0f, 2.0f};
    check(fn(0, img.data(), 3, 40 * 3, 40, 32, 75, 0, 4, noise, gain) == 4, "deJpeg_Sharpen returns the trial count");
    std::vector<uint8_t> before = img;
    expectMemoryException([&] { fn(0, img.data(), 3, 40 * 3, -1, 5, 75, 0, 4, noise, gain); },
                          "deJpeg_Sharpen width -1 raises MemoryException");
    check(img == before, "deJpeg_Sharpen leaves the buffer unchanged when it raises");
}

void exercisePmYuv(void* lib) {
    auto fn = reinterpret_cast<PmYuvFn>(dlsym(lib, "pmYUVEdgeRGB"));
    check(fn != nullptr, "pmYUVEdgeRGB resolves by name");
    if (fn == nullptr) return;
    std::vector<uint8_t> img = gradientImage(32, 24);
    check(fn(0, img.data(), 32 * 3, 32, 24, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1, 1, 1.0, 1.0, 0.02, 0) == 1,
          "pmYUVEdgeRGB returns 1");
    std::vector<uint8_t> before = img;
    expectMemoryException(
        [&] { fn(0, img.data(), 32 * 3, -1, 10, 1, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
        "pmYUVEdgeRGB width -1 raises MemoryException");
    check(img == before, "pmYUVEdgeRGB leaves the buffer unchanged when it raises");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s path/to/libkorvexlib.so\n", argv[0]);
        return 2;
    }
    // Loading and unloading without a call has no effect beyond the variant selection.
    void* lib = dlopen(argv[1], kOpenFlags);
    if (lib == nullptr) {
        std::fprintf(stderr, "dlopen_host: %s\n", dlerror());
        return 1;
    }
    check(dlclose(lib) == 0, "unload without a call");

    lib = dlopen(argv[1], kOpenFlags);
    if (lib == nullptr) {
        std::fprintf(stderr, "dlopen_host: %s\n", dlerror());
        return 1;
    }
    exerciseDeJpeg(lib);
    exerciseDeJpegSharpen(lib);
    exercisePmYuv(lib);
    check(dlsym(lib, "deJpegCore") == nullptr, "cores stay hidden");
    check(dlsym(lib, "ippiMalloc_8u_C1") == nullptr, "primitives stay hidden");
    check(dlclose(lib) == 0, "unload after calls");
    if (host::failures() == 0) std::printf("dlopen_host: all checks passed\n");
    return host::failures() == 0 ? 0 : 1;
}
