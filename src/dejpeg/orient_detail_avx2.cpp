// The single-pass oriented sharpening row for AVX2 processors without FMA
// (compiled with -mavx2 -mno-fma): 4 pixels per register, each tap a separate
// double multiply and add.
#include "dejpeg/orient_detail_vec.h"

PRIM_VECTOR_ENTRY void orientRowAvx2(const OrientRow& row) { orientRowVec<Lanes256<false>, 1>(row); }
