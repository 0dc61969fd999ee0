// Edge processor of one pmYUVEdgeRGB call.
//
// In:  the call's settings (assigned to the fields by the entry).
// Out: the luma work planes smoothed, detail and ratio, filled by the luma
//      stage and released by the destructor; the clamped chroma shifts.
// The stages themselves are luma_enhance.cpp (enhanceLuma, combineLuma) and
// edge_proc_run.cpp (runEdgeProc).
#pragma once

#include "frame/planes.h"

class YuvEdgeProc {
public:
    // Stores the two strengths and the two scales as given; the epsilon is
    // floored at 0.00001 (single-precision comparison, NaN kept).
    YuvEdgeProc(float lumaSmoothX, float lumaSmoothY, float lumaEps, double scaleX, double scaleY);
    YuvEdgeProc(const YuvEdgeProc&) = delete;
    YuvEdgeProc& operator=(const YuvEdgeProc&) = delete;
    // Releases ratio, then detail, then smoothed.
    virtual ~YuvEdgeProc();

    // Runs the luma stage and the three chroma stages, each behind its gate,
    // on Y, U and V in place. Returns 1; fails only by MemoryException.
    int runEdgeProc(ImgPlane32f1& y, ImgPlane32f1& u, ImgPlane32f1& v);
    // Luma stage: enhanced luma of src into result (reallocated to the working
    // size when its size differs). Returns 1.
    int enhanceLuma(const ImgPlane32f1& src, ImgPlane32f1& result);
    // Last step of the luma stage: result = smoothed + (lumaGain + c) * detail
    // with c = lumaEdgeGain * ratio. Reads the three planes as enhanceLuma
    // leaves them; when one lacks the working size it computes nothing.
    // Returns 1.
    int combineLuma(ImgPlane32f1& result);

    // Fields, in this order.
    float lumaSmoothX;
    float lumaSmoothY;
    float lumaEps;
    float lumaEdgeGain;
    float maxFactor;  // upper bound of the edge term, applied only when below 99
    float lumaGain;
    double scaleX;
    double scaleY;
    int workWidth;
    int workHeight;
    ImgPlane32f1 smoothed;
    ImgPlane32f1 detail;
    ImgPlane32f1 ratio;
    // The guided-chroma stage takes these three together.
    float guideSmoothX = 0.0f;
    float guideSmoothY = 0.0f;
    float guideThreshold = 0.0f;
    float chromaSmoothX = 0.0f;
    float chromaSmoothY = 0.0f;
    int chromaShiftX = 0;
    int chromaShiftY = 0;
};
