// A Windows host program that uses korvexlib.dll as a real host does: it
// loads the module at run time, resolves each export by name and by ordinal,
// calls it through a __cdecl pointer, catches MemoryException by type, runs
// a thread while the module is loaded, and unloads it.
// Exit status 0 when everything behaved; a message and status 1 otherwise.
// Usage: korvex_win_host korvexlib.dll
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_support.h"

namespace {

using namespace host;

// GetProcAddress's result as the function type the caller knows it to be.
template <typename Fn>
Fn as(FARPROC p) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// The export `name` at `ordinal`: the same address both ways, or null.
FARPROC resolve(HMODULE lib, const char* name, int ordinal) {
    FARPROC byName = GetProcAddress(lib, name);
    FARPROC byOrdinal = GetProcAddress(lib, MAKEINTRESOURCEA(ordinal));
    check(byName != nullptr, name);
    check(byOrdinal != nullptr && byOrdinal == byName, "ordinal resolves to the named export");
    return byName == byOrdinal ? byName : nullptr;
}

// Calls an export the way a C host compiled by any compiler does: the
// arguments copied onto the stack as one block (first argument lowest,
// doubles at 4-byte offsets), the call made with the stack pointer 8 bytes
// off a 16-byte boundary (32-bit Windows guarantees only 4-byte alignment, so
// the module must realign wherever it keeps vector values on the stack), and
// the stack pointer read back after the return: a __cdecl callee leaves the
// argument block for the caller to remove.
struct CallOutcome {
    int result;
    int calleeRemoved;  // bytes the callee popped itself: 0 for __cdecl
};

__attribute__((noinline)) CallOutcome callRaw(FARPROC fn, const unsigned char* args, int bytes) {
    int result;
    int count = bytes;
    const unsigned char* src = args;
    asm volatile(
        "mov %%esp, %%ebx\n\t"       // the caller's stack pointer, kept in a callee-saved register
        "sub %%ecx, %%esp\n\t"
        "sub $16, %%esp\n\t"
        "and $-16, %%esp\n\t"
        "add $8, %%esp\n\t"          // 8 bytes off a 16-byte boundary at the call
        "mov %%esp, %%edi\n\t"
        "cld\n\t"
        "rep movsb\n\t"              // the argument block
        "mov %%esp, %%edi\n\t"       // stack pointer at the call, callee-saved
        "call *%%edx\n\t"
        "mov %%esp, %%ecx\n\t"
        "sub %%edi, %%ecx\n\t"       // bytes the callee removed
        "mov %%ebx, %%esp\n\t"
        : "=a"(result), "+c"(count), "+S"(src), "+d"(fn)
        :
        : "ebx", "edi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    return {result, count};
}

template <typename... Args>
CallOutcome callExport(FARPROC fn, int expectedBytes, Args... args) {
    static_assert((sizeof(Args) + ... + 0) <= 128, "argument block too small");
    unsigned char block[128];
    int bytes = 0;
    auto append = [&](const auto& value) {
        std::memcpy(block + bytes, &value, sizeof value);
        bytes += static_cast<int>(sizeof value);
    };
    (append(args), ...);
    check(bytes == expectedBytes, "argument block size");
    CallOutcome out = callRaw(fn, block, bytes);
    check(out.calleeRemoved == 0, "the caller removes the arguments (__cdecl)");
    return out;
}

// Calls the export on 8-bit samples both ways, from a raw argument block of
// `argBytes` bytes and through a typed __cdecl pointer, each on its own copy
// of `img`: both return `expected` and give the same samples, left in `img`.
template <typename Fn, typename... Rest>
void callBothWays(FARPROC raw, int argBytes, int expected, const char* what, std::vector<uint8_t>& img,
                  Rest... rest) {
    std::vector<uint8_t> typed = img;
    check(callExport(raw, argBytes, 0, static_cast<void*>(img.data()), rest...).result == expected, what);
    check(as<Fn>(raw)(0, typed.data(), rest...) == expected && typed == img,
          "a typed __cdecl pointer call gives the same result and samples");
}

void exerciseDeJpeg(HMODULE lib) {
    FARPROC raw = resolve(lib, "deJpeg", 1);
    if (raw == nullptr) return;
    auto fn = as<DeJpegFn>(raw);
    std::vector<uint8_t> img = gradientImage(24, 16);
    callBothWays<DeJpegFn>(raw, 40, 64, "deJpeg with shiftStep 1 returns 64", img, 3, 24 * 3, 24, 16, 75, 0, 1, 0);
    std::vector<uint8_t> jp2 = gradientImage(24, 16);
    check(fn(0, jp2.data(), 3, 24 * 3, 24, 16, 40, 0, 2, 1) == 16, "deJpeg with JPEG 2000 and shiftStep 2 returns 16");
    std::vector<uint8_t> before = img;
    expectMemoryException([&] { fn(0, img.data(), 3, 24 * 3, -1, 1, 75, 0, 1, 0); },
                          "deJpeg width -1 raises MemoryException");
    check(img == before, "deJpeg leaves the buffer unchanged when it raises");
    // img holds the first call's result: the same call now gives the same samples.
    std::vector<uint8_t> again = gradientImage(24, 16);
    check(fn(0, again.data(), 3, 24 * 3, 24, 16, 75, 0, 1, 0) == 64 && again == img,
          "a call after MemoryException behaves as if the failed call had not been made");
}

void exerciseDeJpegSharpen(HMODULE lib) {
    FARPROC raw = resolve(lib, "deJpeg_Sharpen", 2);
    if (raw == nullptr) return;
    const float noise[3] = {2.0f, 2.0f, 2.0f};
    const float gain[3] = {2.0f, 2.0f, 2.0f};
    std::vector<uint8_t> img = gradientImage(40, 32);
    callBothWays<DeJpegSharpenFn>(raw, 44, 4, "deJpeg_Sharpen returns the trial count", img, 3, 40 * 3, 40, 32, 75,
                                  0, 4, static_cast<const float*>(noise), static_cast<const float*>(gain));
    std::vector<uint8_t> before = img;
    expectMemoryException([&] { as<DeJpegSharpenFn>(raw)(0, img.data(), 3, 40 * 3, -1, 1, 75, 0, 4, noise, gain); },
                          "deJpeg_Sharpen width -1 raises MemoryException");
    check(img == before, "deJpeg_Sharpen leaves the buffer unchanged when it raises");
}

void exercisePmYuv(HMODULE lib) {
    FARPROC raw = resolve(lib, "pmYUVEdgeRGB", 3);
    if (raw == nullptr) return;
    std::vector<uint8_t> img = gradientImage(32, 24);
    callBothWays<PmYuvFn>(raw, 112, 1, "pmYUVEdgeRGB returns 1", img, 32 * 3, 32, 24, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0,
                          1.0, 1, -1, 1.0, 1.0, 0.02, 0);
    std::vector<uint8_t> before = img;
    expectMemoryException(
        [&] { as<PmYuvFn>(raw)(0, img.data(), 32 * 3, -1, 1, 1, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
        "pmYUVEdgeRGB width -1 raises MemoryException");
    check(img == before, "pmYUVEdgeRGB leaves the buffer unchanged when it raises");
}

// A thread that attaches to and detaches from the loaded module and calls it.
DWORD WINAPI threadBody(LPVOID param) {
    auto fn = as<PmYuvFn>(GetProcAddress(static_cast<HMODULE>(param), "pmYUVEdgeRGB"));
    if (fn == nullptr) return 1;
    std::vector<uint8_t> img = gradientImage(20, 18);
    return fn(0, img.data(), 20 * 3, 20, 18, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1, 1, 1.0, 1.0, 0.02, 0) == 1 ? 0 : 1;
}

// Thread attach and detach change nothing: the same call gives the same
// samples before and after a thread came and went.
void exerciseThreadNotifications(HMODULE lib) {
    auto fn = as<DeJpegFn>(GetProcAddress(lib, "deJpeg"));
    if (fn == nullptr) return;
    std::vector<uint8_t> before = gradientImage(24, 16);
    check(fn(0, before.data(), 3, 24 * 3, 24, 16, 60, 0x02, 2, 0) == 16, "deJpeg before the thread");
    HANDLE thread = CreateThread(nullptr, 0, threadBody, lib, 0, nullptr);
    check(thread != nullptr, "a thread starts while the module is loaded");
    if (thread != nullptr) {
        check(WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0, "the thread is joined");
        DWORD code = 1;
        check(GetExitCodeThread(thread, &code) && code == 0, "a call from the thread returns 1");
        CloseHandle(thread);
    }
    std::vector<uint8_t> after = gradientImage(24, 16);
    check(fn(0, after.data(), 3, 24 * 3, 24, 16, 60, 0x02, 2, 0) == 16 && after == before,
          "the same call gives the same samples after the thread");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s korvexlib.dll\n", argv[0]);
        return 2;
    }
    // Loading and unloading without a call has no effect beyond the variant selection.
    HMODULE lib = LoadLibraryA(argv[1]);
    if (lib == nullptr) {
        std::fprintf(stderr, "win_host: LoadLibrary failed (%lu)\n", GetLastError());
        return 1;
    }
    check(FreeLibrary(lib) != 0, "unload without a call");

    lib = LoadLibraryA(argv[1]);
    if (lib == nullptr) {
        std::fprintf(stderr, "win_host: LoadLibrary failed (%lu)\n", GetLastError());
        return 1;
    }
    exerciseDeJpeg(lib);
    exerciseDeJpegSharpen(lib);
    exercisePmYuv(lib);
    exerciseThreadNotifications(lib);
    check(GetProcAddress(lib, MAKEINTRESOURCEA(4)) == nullptr, "no ordinal 4");
    check(GetProcAddress(lib, "deJpegCore") == nullptr, "cores stay hidden");
    check(GetProcAddress(lib, "DllMain") == nullptr, "the entry point is not exported");
    check(FreeLibrary(lib) != 0, "unload after calls");
    if (host::failures() == 0) std::printf("win_host: all checks passed\n");
    return host::failures() == 0 ? 0 : 1;
}
