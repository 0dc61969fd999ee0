// YUV plane triple and the float colour transforms.
//
// In:  an interleaved float RGB plane (channels R, G, B) and a region of it.
// Out: the same region of three float planes Y, U, V held in one block
//      (ImgPlanes3), and back.
// Both transforms are fixed chains of whole-plane single-precision multiplies
// and adds through one temporary plane; the chain order fixes the bits.
#pragma once

#include "frame/planes.h"

// Three float planes of one size in one 32-byte aligned block: 3 x height rows
// of 4 x width bytes; plane1 starts step x height bytes after plane0, plane2
// twice that. The record owns its block and frees it when it leaves scope.
struct ImgPlanes3 {
    float* plane0 = nullptr;  // Y; also the start of the block
    float* plane1 = nullptr;  // U
    float* plane2 = nullptr;  // V
    int step = 0;             // row step in bytes, shared by the three planes
    int width = 0;
    int height = 0;

    ImgPlanes3() = default;
    ImgPlanes3(const ImgPlanes3&) = delete;
    ImgPlanes3& operator=(const ImgPlanes3&) = delete;
    ~ImgPlanes3();

    float* plane(int index) const { return index == 0 ? plane0 : index == 1 ? plane1 : plane2; }
};

// A rectangle: top-left column and row, size in pixels.
struct ImgRegion {
    int x;
    int y;
    int width;
    int height;
};

// Stores width and height; for a non-zero area takes one block for the three
// planes, raising MemoryException when it cannot be had (the record then keeps
// its new size and its old pointers). A zero area gives null pointers, step 0.
void planes3Alloc32f(ImgPlanes3& planes, int width, int height);
// Frees the block (null allowed) and zeroes all six fields. Null record: no-op.
void planes3Release(ImgPlanes3* planes);

// Forward: Y, U, V of the region of src into the same region of dst.
// Returns 1, or 0 (nothing allocated or written) when the region does not lie
// within both the source and the destination, or has a negative position or
// size. Raises MemoryException when its temporary cannot be allocated.
int rgbToYuvPlanes(const ImgRegion& region, const ImgPlane32f3& src, ImgPlanes3& dst);
// Backward: R, G, B of the region of the three planes into the same region of
// dst. Same results and failures as the forward transform.
int yuvPlanesToRgb(const ImgRegion& region, const ImgPlanes3& src, ImgPlane32f3& dst);
