// The single-pass oriented sharpening row with AVX2 and FMA (compiled with
// -mavx2 -mfma): 4 pixels per register, each tap one fused multiply-add of an
// exact double product.
#include "dejpeg/orient_detail_vec.h"

namespace {

using Lanes = Lanes256<true>;
PRIM_VECTOR_ENTRY void row(const OrientRow& r) { orientRowVec<Lanes, 1>(r); }
PRIM_VECTOR_ENTRY double widen(const int16_t* s, double* d, int n) { return Lanes::widen(s, d, n); }

}  // namespace

extern const OrientRowKernels kOrientFma = {row, widen};
