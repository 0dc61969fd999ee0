// Whole-image codec operations that only the tests use, built on the
// library's codec layers: the in-place encode-decode cycle of each codec, and
// the JPEG kit's parameter read and whole-image decoding.
#pragma once

#include <cstdint>

#include "codec/jpeg_kit.h"

// JPEG encode-decode cycle in place: the canvas is coded into the buffer and
// decoded back over itself, through one JpegTrip.
//
// In:  as JpegTrip (codec/jpeg_cycle.h): canvas, its size, the
//      compressed-data buffer and its capacity, the colour flag, the
//      subsampling selector and the quality.
// Out: 1 with the canvas holding the decoded image; 0 when a codec step
//      failed (the canvas is then unchanged, except after a failure in the
//      middle of the decoding).
int jpegRoundTrip(uint8_t* canvas, int rowStep, int width, int height, uint8_t* buffer, int capacity,
                  int colourFlag, int selector, int quality);

// JPEG 2000 encode-decode cycle in place: jp2RoundTripRows (codec/jp2_cycle.h)
// with each decoded row's pixels copied over its canvas row; the canvas bytes
// after them keep what they held. Always 1; the canvas is unchanged when
// nothing could be encoded or decoded.
int jp2RoundTrip(uint8_t* canvas, int rowStep, int width, int height, int quality);

// Colour codes and a subsampling code that only a parameter read reports.
constexpr int kIjlColourGrey = 4;
constexpr int kIjlColourOther = 0;  // a stream colour space the kit does not name
constexpr int kIjlSubOther = -1;    // any layout but the three the kit writes

// Parses the header of the stream in the record's buffer, with a decoder of
// its own, into jpegWidth, jpegHeight, jpegChannels, jpegColour and
// jpegSubsampling. Results as the kit's operations (kIjlCodecError for what is
// not a JPEG header).
int ijlReadParams(IjlProperties* props);

// Decodes the whole image into the record's pixels at once, straight into its
// rows (the kit's stepwise decoding with rowBatch 0, which is restored
// afterwards).
int ijlDecodeWhole(IjlProperties* props);
