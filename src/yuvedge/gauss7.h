// Tabulated 7-tap Gaussian kernels and the in-place separable smoothing of a
// float plane.
//
// In:  a float plane and a horizontal and a vertical strength.
// Out: the plane, smoothed on the inset region each 7-tap pass can fill.
#pragma once

#include "frame/planes.h"

// 20 kernels of 7 taps, row i for sigma 0.5 + 0.1 i, stored row after row.
extern const float gauss7Table[140];

// Row of gauss7Table for a strength s: trunc((s - 0.54) * 10) in double,
// clamped to 0..19; NaN gives 0.
int gauss7Index(double strength);

// A strength gate: the single-precision setting widened to double and
// compared with a double limit (0.4 or 0.45); NaN never opens it.
inline bool strengthAbove(float setting, double limit) { return static_cast<double>(setting) > limit; }

// The kernel gauss7Index selects for a strength.
const float* gauss7Kernel(double strength);

// Smooths p in place: a vertical pass (rows 3..h-4) when strengthY > 0.4, then
// a horizontal pass (columns 3..w-4) when strengthX > 0.4. Returns 1; raises
// MemoryException, before touching p, when its work plane cannot be had.
int smoothPlane(ImgPlane32f1& p, float strengthX, float strengthY);

// The inset 7-tap passes shared with the luma stage. Both planes have the
// source's size or more; a plane too small for the taps gets nothing.
// dst := src with the column pass applied: rows 3..h-4 filtered, the rows the
// taps cannot reach copied (all of them when h < 7).
void gauss7ColumnPassFramed(const ImgPlane32f1& src, ImgPlane32f1& dst, const float* kernel);
// Row pass: columns 3..w-4 of dst, every row, from src.
void gauss7RowPass(const ImgPlane32f1& src, ImgPlane32f1& dst, const float* kernel);
