// Image planes: one rectangle of pixels of one element layout, rows 32-byte
// aligned with a row step that is the row's byte size rounded up to a multiple
// of 32. A plane owns its block and releases it when it goes out of scope, so a
// stage releases its work planes newest first on every path, also while a
// MemoryException unwinds. Planes are move-only: a record is never shared.
// A plane may be bound to the block reuse scope of its call (see
// PlaneReuseScope below); the work planes of a stage take the binding of the
// plane they work on, so the scope travels down with the planes.
#pragma once

#include <cstdint>

#include "korvexlib.h"

class PlaneReuseScope;

template <typename T, int Channels>
struct ImgPlane {
    using Element = T;
    static constexpr int kChannels = Channels;
    static constexpr int kBytesPerPixel = static_cast<int>(sizeof(T)) * Channels;

    T* data = nullptr;  // first byte of row 0; null when the plane holds no pixels
    int step = 0;       // bytes from one row to the next; 0 when empty
    int width = 0;      // pixels per row
    int height = 0;     // rows
    // The call's block reuse scope that this plane allocates from and
    // releases to, or null (the heap). The scope must outlive the plane.
    PlaneReuseScope* reuse = nullptr;

    ImgPlane() = default;
    explicit ImgPlane(PlaneReuseScope* scope) : reuse(scope) {}
    ImgPlane(const ImgPlane&) = delete;
    ImgPlane& operator=(const ImgPlane&) = delete;
    ImgPlane(ImgPlane&& other) noexcept { take(other); }
    ImgPlane& operator=(ImgPlane&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    ~ImgPlane() { reset(); }

    // First element of row y.
    T* row(int y) const {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(data) + static_cast<std::ptrdiff_t>(y) * step);
    }
    // First element of pixel (x, y).
    T* at(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * Channels; }

    void reset();  // frees the block and zeroes the record (planeRelease)

    // Binds the plane to another scope (null: none). A plane already bound
    // there is left as it is; otherwise its block is released first, to the
    // scope it came from.
    void bindReuse(PlaneReuseScope* scope) {
        if (scope == reuse) return;
        reset();
        reuse = scope;
    }

private:
    // A moved block keeps the binding it was allocated under, so it goes back
    // to the scope it came from; the moved-from plane keeps its binding too.
    void take(ImgPlane& other) {
        data = other.data;
        step = other.step;
        width = other.width;
        height = other.height;
        reuse = other.reuse;
        other.data = nullptr;
        other.step = other.width = other.height = 0;
    }
};

using ImgPlane8u3 = ImgPlane<uint8_t, 3>;
using ImgPlane16s3 = ImgPlane<int16_t, 3>;
using ImgPlane32f3 = ImgPlane<float, 3>;
using ImgPlane16s1 = ImgPlane<int16_t, 1>;
using ImgPlane32f1 = ImgPlane<float, 1>;

// Allocation: the plane takes the size w x h. A zero area gives an empty plane
// (data null, step 0) and raises nothing. Otherwise the block comes from
// ippiMalloc_8u_C1; a null block (no memory, a negative size, or a byte size
// beyond signed 32-bit range) raises MemoryException. A plane that already
// holds a block releases it first.
void planeAlloc8u3(ImgPlane8u3& plane, int width, int height);
void planeAlloc16s3(ImgPlane16s3& plane, int width, int height);
void planeAlloc32f3(ImgPlane32f3& plane, int width, int height);
void planeAlloc16s1(ImgPlane16s1& plane, int width, int height);
void planeAlloc32f1(ImgPlane32f1& plane, int width, int height);

// Frees the block (if any) and sets all four fields to 0. Safe to repeat.
template <typename T, int C>
void planeRelease(ImgPlane<T, C>& plane) {
    plane.reset();
}

// Release, then allocation at the new size, on every call. If the allocation
// raises, the plane is left empty holding the new width and height.
void planeRealloc16s1(ImgPlane16s1& plane, int width, int height);
void planeRealloc32f1(ImgPlane32f1& plane, int width, int height);

// Target takes the source's size (reallocated only when it differs) and pixels.
void planeCopy16s(const ImgPlane16s1& src, ImgPlane16s1& dst);
// Copies r rows at the top and bottom and c columns at the left and right of
// the source into the same places of the target. Extents come from the
// source's size; the target must be at least as large.
void planeCopyFrame(const ImgPlane32f1& src, ImgPlane32f1& dst, int rows, int cols);

// An optional work plane: the allocation rule above, but a block that cannot
// be had leaves the plane empty (data null, step 0, width and height 0) and
// returns false instead of raising. For planes that only speed a stage up.
bool planeTryAlloc32f1(ImgPlane32f1& plane, int width, int height);

// Shared by every layout: the allocation rule at b bytes per pixel, taking
// the block from `scope` when it keeps one of that shape (null: the heap).
// A block that cannot be had raises MemoryException when `raise` is set and
// otherwise leaves *data null.
void planeAllocBytes(void** data, int* step, int* width, int* height, int bytesPerPixel, int w, int h,
                     PlaneReuseScope* scope, bool raise = true);
// Releases a plane's block: `height` rows of `rowBytes` bytes each, `step`
// bytes apart (to `scope`, if any, which keeps it for the next plane of that
// shape).
void planeFreeBlock(void* data, int64_t rowBytes, int step, int height, PlaneReuseScope* scope);

// Block reuse within one call. The planes bound to the scope (see
// ImgPlane::reuse) give it their blocks when released, and the next bound
// plane of the same row size and height takes one instead of a new block; a
// bound plane of any other shape first releases every kept block, then
// allocates. The scope releases what is still kept when it closes, also while
// an exception unwinds. So the memory held never exceeds what the call holds
// without the scope, and nothing outlives the call. It spares the page faults
// of fresh blocks in heaps that hand large blocks back to the system when
// they are released (the Windows heap does so above about 0.5 MB), where a
// stage allocates and releases planes of the image's size again and again. A
// block taken from the scope holds the pixels of its last plane: plane
// contents are never assumed. The scope is reached only through the planes
// bound to it, never through global or thread-local state, so it costs
// nothing that could fail outside the allocation of a plane.
class PlaneReuseScope {
public:
    PlaneReuseScope() = default;
    ~PlaneReuseScope();
    PlaneReuseScope(const PlaneReuseScope&) = delete;
    PlaneReuseScope& operator=(const PlaneReuseScope&) = delete;

    // A kept block of `height` rows of `rowBytes` bytes, with its row step,
    // or null; on null every kept block has been released.
    void* take(int64_t rowBytes, int height, int* step);
    // Keeps a block; false (nothing kept) when the scope is full.
    bool keep(void* block, int64_t rowBytes, int step, int height);
    // Blocks kept now.
    int kept() const { return count_; }

private:
    void releaseAll();

    struct Kept {
        void* block;
        int64_t rowBytes;
        int step;
        int height;
    };
    static constexpr int kMaxKept = 16;
    Kept kept_[kMaxKept] = {};
    int count_ = 0;
};

template <typename T, int C>
void ImgPlane<T, C>::reset() {
    planeFreeBlock(data, static_cast<int64_t>(width) * kBytesPerPixel, step, height, reuse);
    data = nullptr;
    step = width = height = 0;
}
