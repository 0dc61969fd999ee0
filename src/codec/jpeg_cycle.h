// JPEG encode-decode cycle in steps: compresses an interleaved 8-bit RGB
// canvas to a baseline JPEG stream in the caller's buffer, then decodes the
// stream back a batch of rows at a time, so that the decodings of several
// cycles can run side by side: encode, then startDecoding, then decodeRows
// until it has reached the rows wanted.
//
// In:  canvas (row 0 at the top, R, G, B samples, rows rowStep bytes apart),
//      its size, the compressed-data buffer and its capacity, the colour flag
//      (nonzero: YCbCr coding; 0: RGB coded unchanged), the subsampling
//      selector (0: none; 1: first component 2:1 horizontally; any other:
//      2:1 both ways) and the quality (0 fails; 100 and above: all entries 1).
// Out: the stream in the buffer and its decoded rows where the caller wants
//      them. The JPEG block grid is anchored at the canvas's top-left pixel;
//      only the first 3 x width bytes of each row are read or written.
#pragma once

#include <cstdint>

#include "codec/jpeg_kit.h"

class JpegTrip {
public:
    JpegTrip();
    JpegTrip(const JpegTrip&) = delete;
    JpegTrip& operator=(const JpegTrip&) = delete;
    ~JpegTrip();

    // Encodes the canvas (only read) into the buffer. Returns the stream's
    // length, or the kit's failure result (kIjlBufferTooSmall when the
    // stream does not fit in capacity bytes).
    int encode(const uint8_t* canvas, int rowStep, int width, int height, uint8_t* buffer, int capacity,
               int colourFlag, int selector, int quality);
    // Reads the stream's header and starts its decoding into batches of
    // batchRows rows at `rows` (rowStep bytes apart): canvas row y lands in
    // batch row y % batchRows (batchRows 0: one batch of the whole canvas,
    // row y at row y). False on failure (no row decoded).
    bool startDecoding(uint8_t* buffer, int capacity, int colourFlag, uint8_t* rows, int rowStep, int width,
                       int height, int batchRows);
    // Decodes up to the end of the next batch. False on failure; the rows
    // counted by decodedRows() stand where they were decoded.
    bool decodeRows();
    int decodedRows() const { return props_.decodedRows; }
    // Releases the kit's working state, also of an unfinished decoding.
    void release();

private:
    IjlProperties props_;
};
