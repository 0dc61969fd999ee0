// Load-time initialisation of the shared library: the one-time binding of the
// plane primitives to the processor's best variant. Nothing else runs at load
// or at unload, and nothing is written afterwards.
#include "frame/primitives.h"

__attribute__((constructor)) static void korvexOnLoad() { (void)primSelectVariant(); }
