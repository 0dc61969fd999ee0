// A module with thread-local storage of its own: check_no_tls.sh must reject
// it (a TLS segment in an ELF shared object, emulated TLS imported by a
// mingw-w64 DLL).
namespace {
thread_local int g_calls = 0;
}  // namespace

#if defined(_WIN32)
extern "C" __declspec(dllexport) int tlsFixtureCalls() { return ++g_calls; }
#else
extern "C" __attribute__((visibility("default"))) int tlsFixtureCalls() { return ++g_calls; }
#endif
