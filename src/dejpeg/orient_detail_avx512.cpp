// The single-pass oriented sharpening row with AVX-512 (compiled with AVX-512
// F, BW, DQ and VL): 8 pixels per register, two registers per block, each tap
// one fused multiply-add of an exact double product.
#include "dejpeg/orient_detail_vec.h"

namespace {

struct Lanes512 {
    using D = __m512d;
    using F = __m256;
    static constexpr int kLanes = 8;
    static D zero() { return _mm512_setzero_pd(); }
    static D broadcast(const double* v) { return _mm512_set1_pd(*v); }
    static D widen(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static F narrow(D v) { return _mm512_cvtpd_ps(v); }
    static bool anyNaN(D v) { return _mm512_cmp_pd_mask(v, v, _CMP_UNORD_Q) != 0; }
    // acc + k x x in one vfmadd231pd of an exact product.
    static D tap(D acc, D k, D x) {
        asm("vfmadd231pd %2, %1, %0" : "+v"(acc) : "v"(k), "v"(x));
        return acc;
    }
};

}  // namespace

PRIM_VECTOR_ENTRY void orientRowAvx512(const OrientRow& row) { orientRowVec<Lanes512, 2>(row); }
