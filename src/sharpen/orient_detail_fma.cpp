// The single-pass oriented sharpening row with AVX2 and FMA (compiled with
// -mavx2 -mfma): 4 pixels per register, each tap one fused multiply-add of an
// exact double product.
#include "sharpen/orient_detail_vec.h"

ORIENT_ROW_KERNELS(kOrientFma, Lanes256<true>, 1, nullptr);
