// Edge processor run: the four stages in order, each behind its gate.
//
// In:  the processor's settings and the float planes Y, U, V of one size.
// Out: Y, U, V replaced by the stages' results:
//      A luma edge enhancement, B chroma smoothing, C chroma shift by whole
//      pixels (shifts clamped to -7..7 and written back), D luma-guided chroma.
// A closed stage allocates nothing and leaves the planes as they are.
#include <cstdint>

#include "frame/primitives.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/guide_chroma.h"
#include "yuvedge/plane_ops.h"

namespace {

constexpr int kMaxShift = 7;
constexpr int kShiftBorder = 8;  // border around the plane in the shift plane

int clampShift(int s) {
    if (s > kMaxShift) s = kMaxShift;
    if (s < -kMaxShift) s = -kMaxShift;
    return s;
}

// One chroma plane moved by (sx, sy) through the border plane: the plane is
// placed at (8 + sx, 8 + sy) with its edges repeated outward, and the window
// at (8, 8) is copied back. new(x, y) = old(clamp(x - sx), clamp(y - sy)).
void shiftThrough(ImgPlane32f1& plane, ImgPlane32f1& border, int sx, int sy) {
    if (plane.width + 2 * kShiftBorder != border.width || plane.height + 2 * kShiftBorder != border.height) {
        return;  // a plane of another size than the luma's is left alone
    }
    ippiCopyReplicateBorder_32s_C1R(reinterpret_cast<const int32_t*>(plane.data), plane.step,
                                    {plane.width, plane.height}, reinterpret_cast<int32_t*>(border.data),
                                    border.step, {border.width, border.height}, sy + kShiftBorder,
                                    sx + kShiftBorder);
    ippiCopy_32f_C1R(border.at(kShiftBorder, kShiftBorder), border.step, plane.data, plane.step,
                     {plane.width, plane.height});
}

// Side of the shift plane; a side beyond the int range cannot be allocated.
int borderSide(int side) {
    const int64_t s = static_cast<int64_t>(side) + 2 * kShiftBorder;
    if (s > INT32_MAX) throw MemoryException();
    return static_cast<int>(s);
}

}  // namespace

int YuvEdgeProc::runEdgeProc(ImgPlane32f1& y, ImgPlane32f1& u, ImgPlane32f1& v) {
    const int w = y.width;
    const int h = y.height;

    // A: luma edge enhancement.
    if (lumaGain > 1.0f || lumaEdgeGain > 1.0f || strengthAbove(lumaSmoothX, 0.45) || strengthAbove(lumaSmoothY, 0.45)) {
        ImgPlane32f1 result;
        planeAlloc32f1(result, w, h);
        enhanceLuma(y, result);
        planeCopyResized(result, y);
    }

    // B: chroma smoothing; smoothPlane gates each direction again.
    if (strengthAbove(chromaSmoothX, 0.4) || strengthAbove(chromaSmoothY, 0.4)) {
        smoothPlane(u, chromaSmoothX, chromaSmoothY);
        smoothPlane(v, chromaSmoothX, chromaSmoothY);
    }

    // C: chroma shift, gated on the shifts as assigned.
    if (chromaShiftX != 0 || chromaShiftY != 0) {
        chromaShiftX = clampShift(chromaShiftX);
        chromaShiftY = clampShift(chromaShiftY);
        ImgPlane32f1 border;
        planeAlloc32f1(border, borderSide(w), borderSide(h));
        shiftThrough(u, border, chromaShiftX, chromaShiftY);
        shiftThrough(v, border, chromaShiftX, chromaShiftY);
    }

    // D: luma-guided chroma.
    if (strengthAbove(guideSmoothX, 0.4) || strengthAbove(guideSmoothY, 0.4)) {
        ImgPlane32f1 newU;
        planeAlloc32f1(newU, w, h);
        ImgPlane32f1 newV;
        planeAlloc32f1(newV, w, h);
        guideChroma({guideSmoothX, guideSmoothY, guideThreshold}, y, u, v, newU, newV);
        planeCopyResized(newU, u);
        planeCopyResized(newV, v);
    }
    return 1;
}
