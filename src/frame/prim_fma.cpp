// FMA variant of the vectorised plane primitives (compiled with -mavx2 -mfma):
// the 256-bit kernels, with the filters' exact double products added by fused
// multiply-adds. Element-wise single-precision operations are never fused.
#include "frame/prim_vec256.h"

extern const PrimTable kPrimFmaTable = vec256Table<true>();
