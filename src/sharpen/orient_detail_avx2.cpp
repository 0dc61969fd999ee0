// The single-pass oriented sharpening row for AVX2 processors without FMA
// (compiled with -mavx2 -mno-fma): 4 pixels per register, each tap a separate
// double multiply and add.
#include "sharpen/orient_detail_vec.h"

ORIENT_ROW_KERNELS(kOrientAvx2, Lanes256<false>, 1, nullptr);
