// Oriented sharpening: base/detail split, per-orientation gains from the even
// and odd kernel responses, and recombination of the inner region, in one
// pass per row (orient_detail.h).
#include "sharpen/sharpen.h"

#include <algorithm>
#include <cstdint>

#include "sharpen/gauss_blur.h"
#include "sharpen/median_prefilter.h"
#include "sharpen/orient_detail.h"
#include "sharpen/orient_kernels.h"
#include "frame/primitives.h"

namespace {

constexpr int kFrame = 8;  // width of the border that is never written

// The work planes of one call, allocated in member order before the plane is
// first written (by the prefilter, or by the single pass) and released in the
// reverse order (slots and ring first), also while an exception unwinds.
// Detail and base exist only with the split; the prefilter's and the blur's
// work planes are their own and come after these. All are bound to the
// plane's block reuse scope.
struct SharpenPlanes {
    ImgPlane16s1 detail;  // plane - base
    ImgPlane16s1 base;    // blurred copy of the plane
    // The filter input: one row of w doubles (2w floats) per kernel row,
    // reused as the rows move down.
    ImgPlane32f1 ring;
    // The same rows as window slots, for row kernels that read them: w slots
    // of 8 doubles (16 floats) per row, plus room to align them to 64 bytes.
    // Only a speed-up: made only within the bound below, and left empty (the
    // kernel then reads the ring's plain rows, with the same bits) when its
    // block cannot be had.
    ImgPlane32f1 slots;

    SharpenPlanes(const ImgPlane16s1& plane, int kernelRows, bool split, bool wantSlots)
        : detail(plane.reuse), base(plane.reuse), ring(plane.reuse), slots(plane.reuse) {
        const int w = plane.width;
        const int h = plane.height;
        if (split) {
            planeAlloc16s1(detail, w, h);
            planeAlloc16s1(base, w, h);
        }
        // 2w fits: the 16-bit plane of w x (more than 16) samples exists.
        planeAlloc32f1(ring, 2 * w, kernelRows);
        if (wantSlots && slotsWorthIt(plane, kernelRows)) planeTryAlloc32f1(slots, kSlotFloats * (w + 1), kernelRows);
    }

    static constexpr int kSlotFloats = 2 * kOrientSlotDoubles;
    // The slot block's bound: its rows must fit the int sizes, and the whole
    // block (kernelRows rows of 64 (w + 1) bytes) may take at most 1 MiB or
    // at most the plane's own block. So it adds at most one plane's block to
    // the call's memory (or a negligible 1 MiB), and a wide, low image, whose
    // slots would dwarf its planes, reads plain rows instead.
    static constexpr int64_t kSlotBytesAlways = int64_t{1} << 20;
    static bool slotsWorthIt(const ImgPlane16s1& plane, int kernelRows) {
        const int w = plane.width;
        if (w >= INT32_MAX / kSlotFloats / 4 - 1) return false;
        const int64_t slotBytes = int64_t{4} * kSlotFloats * (int64_t{w} + 1) * kernelRows;
        return slotBytes <= kSlotBytesAlways || slotBytes <= int64_t{plane.step} * plane.height;
    }

    // Slot 0 of ring row r.
    double* slotRow(int r) const {
        const uintptr_t at = reinterpret_cast<uintptr_t>(slots.row(r));
        return reinterpret_cast<double*>((at + 63) & ~uintptr_t(63));
    }
};

// The split is made unless blurSigma[0], widened, is below the double 0.2;
// a NaN therefore makes it.
bool splitMade(float sigmaX) { return !(static_cast<double>(sigmaX) < 0.2); }

// The inner region row by row in one pass. Input row r (of the detail, or of
// the plane itself) is widened into the ring when the first output row that
// reads it comes up, which is never after output row r itself is written.
void sharpenRows(ImgPlane16s1& plane, const SharpenPlanes& wp, const OrientRowKernels& kernels,
                 const OrientKernelSet& set, bool split, float threshold, float scale, float minGain,
                 float maxGain) {
    const ImgPlane16s1& source = split ? wp.detail : plane;
    const OrientTaps taps(set);
    const int n = set.size;
    const int a = set.anchor;
    const double* rows[9];
    const double* slotRows[9];
    double largest[9];  // per ring slot, the row's largest magnitude
    const bool withSlots = wp.slots.data != nullptr;
    OrientRow row{rows, false, set, &taps, threshold, scale, minGain, maxGain, nullptr, nullptr,
                  plane.width - 2 * kFrame, withSlots ? slotRows : nullptr};
    auto slot = [&](int r) { return reinterpret_cast<double*>(wp.ring.row(r % n)); };
    auto slotsAt = [&](int r) { return wp.slotRow(r % n) + kFrame * kOrientSlotDoubles; };
    // The first rows' slots are written here, each newest row's by the row
    // kernel as it goes.
    for (int r = kFrame - a; r < kFrame + a; ++r) {
        largest[r % n] = kernels.widen(source.row(r), slot(r), plane.width);
        if (withSlots) kernels.fillSlots(slot(r), wp.slotRow(r % n), plane.width);
    }
    for (int y = kFrame; y < plane.height - kFrame; ++y) {
        const int newest = y + a;
        largest[newest % n] = kernels.widen(source.row(newest), slot(newest), plane.width);
        double window = 0.0;
        for (int j = 0; j < n; ++j) {
            rows[j] = slot(y + a - j) + kFrame;
            if (withSlots) slotRows[j] = slotsAt(y + a - j);
            window = std::max(window, largest[(y + a - j) % n]);
        }
        if (withSlots) row.newestSlots = slotsAt(newest);
        row.exactSums = window <= taps.exactUpTo;
        row.base = split ? wp.base.at(kFrame, y) : nullptr;
        row.out = plane.at(kFrame, y);
        kernels.row(row);
    }
}

}  // namespace

int sharpenOriented(ImgPlane16s1& plane, const float* blurSigma, int medianMode, float noiseThreshold,
                    float normFactor, float maxGain, float minGain, int orientations) {
    const int w = plane.width;
    const int h = plane.height;
    if (w <= 2 * kFrame || h <= 2 * kFrame || blurSigma == nullptr) return 0;
    if (noiseThreshold < 1e-20f && static_cast<double>(normFactor) < 0.5) return 0;
    const OrientKernelSet set = orientKernelSet(orientations);
    if (set.values == nullptr) return 0;

    const bool split = splitMade(blurSigma[0]);
    const OrientRowKernels& kernels = orientKernelsNow();
    SharpenPlanes wp(plane, set.size, split, kernels.fillSlots != nullptr);
    if (medianMode >= 1 && medianMode <= 4) medianPrefilter16s(plane, medianMode);

    if (split) {
        const RoiSize whole{w, h};
        planeCopy16s(plane, wp.base);
        gaussBlur16s(wp.base, blurSigma[0], blurSigma[1]);
        ippiSub_16s_C1RSfs(wp.base.data, wp.base.step, plane.data, plane.step, wp.detail.data, wp.detail.step,
                           whole, 0);
    }
    // The product of the two singles is exact in double; its reciprocal is
    // rounded to single (a zero product gives an infinity).
    const float scale = static_cast<float>(1.0 / (static_cast<double>(noiseThreshold) * normFactor));
    sharpenRows(plane, wp, kernels, set, split, noiseThreshold, scale, minGain, maxGain);
    return 1;
}
