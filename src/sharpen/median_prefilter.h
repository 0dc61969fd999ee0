// Median prefilter of a signed 16-bit plane, in place.
// In: a 16-bit one-channel plane and a mode. Out: the plane, each pixel of the
// mode's inset region replaced by the median of its window in a copy of the
// plane; the frame outside that region keeps its values.
#pragma once

#include "frame/planes.h"

// Modes: 1 = 3x3 cross (5 values), region from (1, 1); 2 = 3x3 square, from
// (1, 1); 3 = 5x5 square, from (2, 2); 4 = 7x7 square, from (3, 3). Any other
// mode changes nothing. Always allocates and fills its work copy and returns 1;
// raises MemoryException (plane unchanged) when the copy cannot be allocated.
int medianPrefilter16s(ImgPlane16s1& plane, int medianMode);
