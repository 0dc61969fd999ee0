// Allocation, release and the small copies between image planes.
#include "frame/planes.h"

#include <algorithm>
#include <cstdint>

#include "frame/primitives.h"

// Closing the scope frees every block still kept, also while an exception unwinds, so no kept
// block outlives the call.
PlaneReuseScope::~PlaneReuseScope() { releaseAll(); }

void PlaneReuseScope::releaseAll() {
    while (count_ > 0) ippiFree(kept_[--count_].block);
}

void* PlaneReuseScope::take(int64_t rowBytes, int height, int* step) {
    // Searching from the end finds the newest matching block first; for kept shapes A, B, A, a
    // request for A returns the third entry.
    for (int i = count_ - 1; i >= 0; --i) {  // the most recently kept first
        if (kept_[i].rowBytes != rowBytes || kept_[i].height != height) continue;
        void* block = kept_[i].block;
        *step = kept_[i].step;
        // Shifting the later entries down keeps the rest in keeping order, so the newest-first
        // search stays true.
        for (int j = i; j + 1 < count_; ++j) kept_[j] = kept_[j + 1];
        --count_;
        return block;
    }
    // With no match, every kept block is freed before the caller allocates, so kept blocks and the
    // new one never add up beyond what the call holds without the scope.
    releaseAll();
    return nullptr;
}

bool PlaneReuseScope::keep(void* block, int64_t rowBytes, int step, int height) {
    // A full scope keeps nothing, and planeFreeBlock then hands the block to ippiFree.
    if (count_ == kMaxKept) return false;
    kept_[count_++] = Kept{block, rowBytes, step, height};
    return true;
}

void planeFreeBlock(void* data, int64_t rowBytes, int step, int height, PlaneReuseScope* scope) {
    if (data == nullptr) return;
    // A block the scope keeps is not freed here; the scope's destructor or a failed take frees it
    // later.
    if (scope != nullptr && scope->keep(data, rowBytes, step, height)) return;
    ippiFree(data);
}

void planeAllocBytes(void** data, int* step, int* width, int* height, int bytesPerPixel, int w, int h,
                     PlaneReuseScope* scope, bool raise) {
    *width = w;
    *height = h;
    *data = nullptr;
    *step = 0;
    // The area is formed in 64 bits so that no size wraps to 0.
    if (static_cast<int64_t>(w) * h == 0) return;
    // The row size is formed in 64 bits and checked against INT32_MAX because ippiMalloc_8u_C1
    // takes an int width: 400,000,000 pixels at 6 bytes is 2.4e9 and fails.
    const int64_t rowBytes = static_cast<int64_t>(bytesPerPixel) * w;
    void* block = nullptr;
    int blockStep = 0;
    // A negative side with a non-zero area, such as -2 x 3, skips allocation and ends as a failed
    // block.
    if (w > 0 && h > 0 && rowBytes <= INT32_MAX) {
        if (scope != nullptr) block = scope->take(rowBytes, h, &blockStep);
        if (block == nullptr) block = ippiMalloc_8u_C1(static_cast<int>(rowBytes), h, &blockStep);
    }
    // Without raise the record is emptied fully; with raise, width and height keep the requested
    // size.
    if (block == nullptr) {
        if (raise) throw MemoryException();
        *width = *height = 0;
        return;
    }
    *data = block;
    *step = blockStep;
}

namespace {
template <typename P>
void allocPlane(P& plane, int w, int h, bool raise = true) {
    // Releasing first lets a plane reallocated at its own shape take back its own block from the
    // scope.
    plane.reset();
    void* data = nullptr;
    planeAllocBytes(&data, &plane.step, &plane.width, &plane.height, P::kBytesPerPixel, w, h, plane.reuse, raise);
    plane.data = static_cast<typename P::Element*>(data);
}
}  // namespace

bool planeTryAlloc32f1(ImgPlane32f1& plane, int width, int height) {
    allocPlane(plane, width, height, false);
    // A zero area counts as success, with an empty plane.
    return plane.data != nullptr || static_cast<int64_t>(width) * height == 0;
}

void planeAlloc8u3(ImgPlane8u3& plane, int width, int height) { allocPlane(plane, width, height); }
void planeAlloc16s3(ImgPlane16s3& plane, int width, int height) { allocPlane(plane, width, height); }
void planeAlloc32f3(ImgPlane32f3& plane, int width, int height) { allocPlane(plane, width, height); }
void planeAlloc16s1(ImgPlane16s1& plane, int width, int height) { allocPlane(plane, width, height); }
void planeAlloc32f1(ImgPlane32f1& plane, int width, int height) { allocPlane(plane, width, height); }

void planeRealloc16s1(ImgPlane16s1& plane, int width, int height) { allocPlane(plane, width, height); }
void planeRealloc32f1(ImgPlane32f1& plane, int width, int height) { allocPlane(plane, width, height); }

void planeCopy16s(const ImgPlane16s1& src, ImgPlane16s1& dst) {
    if (dst.width != src.width || dst.height != src.height) planeRealloc16s1(dst, src.width, src.height);
    ippiCopy_16s_C1R(src.data, src.step, dst.data, dst.step, {src.width, src.height});
}

void planeCopyFrame(const ImgPlane32f1& src, ImgPlane32f1& dst, int rows, int cols) {
    const int w = src.width;
    const int h = src.height;
    if (src.data == nullptr || dst.data == nullptr) return;
    if (rows < 0 || cols < 0 || rows > h || cols > w) return;  // never reach outside the plane
    // Four copies: top rows, bottom rows, left columns, right columns; the corners are copied
    // twice. With rows 2 and height 10, rows 0-1 and 8-9 are copied.
    ippiCopy_32f_C1R(src.row(0), src.step, dst.row(0), dst.step, {w, rows});
    ippiCopy_32f_C1R(src.row(h - rows), src.step, dst.row(h - rows), dst.step, {w, rows});
    ippiCopy_32f_C1R(src.row(0), src.step, dst.row(0), dst.step, {cols, h});
    ippiCopy_32f_C1R(src.at(w - cols, 0), src.step, dst.at(w - cols, 0), dst.step, {cols, h});
}
