// Whole-plane helpers of the edge processor's stages (see plane_ops.h).
#include "yuvedge/plane_ops.h"

#include "frame/primitives.h"

// Each plane is walked at its own step, so planes with different row padding copy correctly.
void planeCopyAll(const ImgPlane32f1& src, ImgPlane32f1& dst) {
    ippiCopy_32f_C1R(src.data, src.step, dst.data, dst.step, {src.width, src.height});
}

// A plane that already has the size keeps its block and pixels untouched.
void planeFitTo(ImgPlane32f1& p, int w, int h) {
    if (p.width != w || p.height != h) planeRealloc32f1(p, w, h);
}

// Fitting first lets the copy below cover all of src within dst.
void planeCopyResized(const ImgPlane32f1& src, ImgPlane32f1& dst) {
    planeFitTo(dst, src.width, src.height);
    planeCopyAll(src, dst);
}
