// Binds the plane primitives to the processor's best variant when the test
// program starts on Windows, as the module's entry point does for a host. On
// ELF platforms the library objects linked into the test program carry their
// own load-time initialiser (src/frame/loader.cpp), so nothing is done here.
#if defined(_WIN32)
#include "frame/primitives.h"

namespace {
const PrimVariant g_startVariant = primSelectVariant();
}  // namespace
#endif
