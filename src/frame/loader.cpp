// Load-time initialisation of the shared library on ELF platforms: the
// one-time binding of the plane primitives to the processor's best variant.
// Nothing else runs at load or at unload, and nothing is written afterwards.
// The Windows module does the same from its entry point (dll_main.cpp).
#if !defined(_WIN32)
#include "frame/primitives.h"

__attribute__((constructor)) static void korvexOnLoad() { (void)primSelectVariant(); }
#endif
