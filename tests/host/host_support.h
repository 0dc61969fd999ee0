// What the host programs share (the Linux dlopen host, the Windows load-test
// host, the cross-platform comparison and the DLL benchmark): the exported
// functions' pointer types with the library's calling convention, loading the
// library and resolving a name on either platform, an FNV-1a 64 digest of the
// output samples, a failure counter, a test image and the check that a call
// leaves with MemoryException.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "korvexlib.h"

namespace host {

using DeJpegFn = int(KORVEX_CALL*)(int, void*, int, int, int, int, int, int, int, int);
using DeJpegSharpenFn = int(KORVEX_CALL*)(int, void*, int, int, int, int, int, int, int, const float*,
                                          const float*);
using PmYuvFn = int(KORVEX_CALL*)(int, void*, int, int, int, double, double, double, double, double, double,
                                  double, int, int, double, double, double, int);

// The library at path (dlopen or LoadLibrary), or null.
inline void* openLibrary(const char* path) {
#if defined(_WIN32)
    return LoadLibraryA(path);
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

// The address of an exported name, or null.
inline void* symbol(void* lib, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
#else
    return dlsym(lib, name);
#endif
}

inline uint64_t fnv1a(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < bytes; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Failed checks so far; each failure is printed with the program's tag.
inline int& failures() {
    static int count = 0;
    return count;
}

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "host: FAILED: %s\n", what);
        ++failures();
    }
}

inline std::vector<uint8_t> gradientImage(int w, int h) {
    std::vector<uint8_t> img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) img[(static_cast<size_t>(y) * w + x) * 3 + c] = uint8_t((x * 7 + y * 3 + c * 50) & 255);
    return img;
}

template <typename Call>
void expectMemoryException(Call call, const char* what) {
    bool caught = false;
    try {
        call();
    } catch (const MemoryException&) {
        caught = true;
    } catch (...) {
        check(false, what);
        return;
    }
    check(caught, what);
}

}  // namespace host
