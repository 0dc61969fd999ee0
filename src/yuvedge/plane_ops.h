// Whole-plane helpers of the edge processor's stages.
//
// In:  float one-channel planes. Out: a plane resized or overwritten.
#pragma once

#include "frame/planes.h"

// dst := src over src's size (dst at least as large).
void planeCopyAll(const ImgPlane32f1& src, ImgPlane32f1& dst);
// Reallocates p to w x h only when its size differs (contents then undefined).
void planeFitTo(ImgPlane32f1& p, int w, int h);
// dst takes src's size (reallocated only when it differs) and its pixels.
void planeCopyResized(const ImgPlane32f1& src, ImgPlane32f1& dst);
