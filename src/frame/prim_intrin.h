// The compiler's vector intrinsics, for the files compiled for a vector
// instruction set. GCC 12 reports the undefined-vector placeholders inside its
// own AVX-512 intrinsic headers as (maybe) used uninitialized once they are
// inlined; those two warnings are off for the headers' lines only, so the
// library's own code is still checked for them. Clang does not know
// -Wmaybe-uninitialized and reports nothing there, so it gets no pragmas.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
