// The single-pass oriented sharpening row for AVX2 processors without FMA
// (compiled with -mavx2 -mno-fma): 4 pixels per register, each tap a separate
// double multiply and add.
#include "dejpeg/orient_detail_vec.h"

namespace {

using Lanes = Lanes256<false>;
PRIM_VECTOR_ENTRY void row(const OrientRow& r) { orientRowVec<Lanes, 1>(r); }
PRIM_VECTOR_ENTRY double widen(const int16_t* s, double* d, int n) { return Lanes::widen(s, d, n); }

}  // namespace

extern const OrientRowKernels kOrientAvx2 = {row, widen};
