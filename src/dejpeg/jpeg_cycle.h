// JPEG encode-decode cycle: compresses an interleaved 8-bit RGB canvas to a
// baseline JPEG stream in the caller's buffer and decodes it back into the
// same canvas.
//
// In:  canvas (row 0 at the top, R, G, B samples, rows rowStep bytes apart),
//      its size, the compressed-data buffer and its capacity, the colour flag
//      (nonzero: YCbCr coding; 0: RGB coded unchanged), the subsampling
//      selector (0: none; 1: first component 2:1 horizontally; any other:
//      2:1 both ways) and the quality (0 fails; 100 and above: all entries 1).
// Out: 1 with the canvas holding the decoded image; 0 when a codec step
//      failed (the canvas is then unchanged, except after a failure in the
//      middle of the decoding). The JPEG block grid is anchored at the
//      canvas's top-left pixel; only the first 3 x width bytes of each row
//      are read or written.
#pragma once

#include <cstdint>

int jpegRoundTrip(uint8_t* canvas, int rowStep, int width, int height, uint8_t* buffer, int capacity,
                  int colourFlag, int selector, int quality);
