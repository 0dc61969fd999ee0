// Edge processor: construction and release of its luma work planes.
#include "yuvedge/edge_proc.h"

YuvEdgeProc::YuvEdgeProc(float smoothX, float smoothY, float eps, double sx, double sy)
    : lumaSmoothX(smoothX),
      lumaSmoothY(smoothY),
      lumaEps(eps < 0.00001f ? 0.00001f : eps),
      lumaEdgeGain(0.0f),
      maxFactor(1000.0f),
      lumaGain(1.0f),
      scaleX(sx),
      scaleY(sy),
      workWidth(0),
      workHeight(0) {}

YuvEdgeProc::~YuvEdgeProc() {
    planeRelease(ratio);
    planeRelease(detail);
    planeRelease(smoothed);
}
