// AVX2 variant of the vectorised plane primitives (compiled with -mavx2
// -mno-fma): the 256-bit kernels with every product and sum of the filters
// rounded on its own.
#include "frame/prim_vec256.h"

extern const PrimTable kPrimAvx2Table = vec256Table<false>();
