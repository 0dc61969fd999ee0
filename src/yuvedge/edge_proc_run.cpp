// Edge processor run: the four stages in order, each behind its gate.
//
// In:  the processor's settings and the float planes Y, U, V of one size.
// Out: Y, U, V replaced by the stages' results:
//      A luma edge enhancement, B chroma smoothing, C chroma shift by whole
//      pixels (shifts clamped to -7..7 and written back), D luma-guided chroma.
// A closed stage allocates nothing and leaves the planes as they are.
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "frame/primitives.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/guide_chroma.h"
#include "yuvedge/plane_ops.h"

namespace {

constexpr int kMaxShift = 7;

int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int clampShift(int s) { return clampTo(s, -kMaxShift, kMaxShift); }

// One chroma plane moved by (sx, sy) through a work plane of its size:
// new(x, y) = old(clamp(x - sx), clamp(y - sy)). The part of the plane that
// stays in view is placed at (sx, sy), or at 0 for a negative shift, and the
// rest repeats its nearest edge. A shift by the whole side or more gives what
// a shift by side - 1 gives: every pixel repeats the first or the last one.
// The work plane has the plane's size, so that within the call's block reuse
// it takes a block that an earlier plane released instead of a new one. The
// moved plane ends in the work plane's block and the work plane in the
// plane's, without a copy back.
void shiftThrough(ImgPlane32f1& plane, ImgPlane32f1& work, int sx, int sy) {
    const int w = plane.width;
    const int h = plane.height;
    if (w != work.width || h != work.height || w < 1 || h < 1) {
        return;  // a plane of another size than the luma's is left alone
    }
    sx = clampTo(sx, 1 - w, w - 1);
    sy = clampTo(sy, 1 - h, h - 1);
    const int left = sx > 0 ? sx : 0;
    const int top = sy > 0 ? sy : 0;
    const RoiSize kept{w - std::abs(sx), h - std::abs(sy)};
    ippiCopyReplicateBorder_32s_C1R(reinterpret_cast<const int32_t*>(plane.at(left - sx, top - sy)), plane.step,
                                    kept, reinterpret_cast<int32_t*>(work.data), work.step, {w, h}, top, left);
    std::swap(plane, work);
}

}  // namespace

int YuvEdgeProc::runEdgeProc(ImgPlane32f1& y, ImgPlane32f1& u, ImgPlane32f1& v) {
    const int w = y.width;
    const int h = y.height;

    // A: luma edge enhancement.
    if (lumaGain > 1.0f || lumaEdgeGain > 1.0f || strengthAbove(lumaSmoothX, 0.45) || strengthAbove(lumaSmoothY, 0.45)) {
        ImgPlane32f1 result(y.reuse);
        planeAlloc32f1(result, w, h);
        enhanceLuma(y, result);
        y = std::move(result);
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
        ImgPlane32f1 work(y.reuse);
        planeAlloc32f1(work, w, h);
        shiftThrough(u, work, chromaShiftX, chromaShiftY);
        shiftThrough(v, work, chromaShiftX, chromaShiftY);
    }

    // D: luma-guided chroma.
    if (strengthAbove(guideSmoothX, 0.4) || strengthAbove(guideSmoothY, 0.4)) {
        ImgPlane32f1 newU(y.reuse);
        planeAlloc32f1(newU, w, h);
        ImgPlane32f1 newV(y.reuse);
        planeAlloc32f1(newV, w, h);
        guideChroma({guideSmoothX, guideSmoothY, guideThreshold}, y, u, v, newU, newV);
        u = std::move(newU);
        v = std::move(newV);
    }
    return 1;
}
