// JPEG 2000 encode-decode cycle: compresses an interleaved 8-bit RGB canvas
// as a JP2 file in memory at a rate set by the quality, decodes it and hands
// the decoded rows to the caller.
//
// In:  canvas (row 0 at the top, R, G, B samples, rows rowStep bytes apart;
//      only read), its size, the quality (its low byte: rate = byte x 0.01
//      of the raw size; 100 and above: no size limit) and the sink.
// Out: always 1. The decoded rows go to `sink`, one row per call, top to
//      bottom; nothing goes there when nothing could be encoded or decoded.
//      The rows the decoding did not yield are not handed over; nor are the
//      pixels past the decoded image's width (`pixels` tells how many each
//      row holds). The encoder sees the canvas through a bottom-up
//      blue-green-red container, that is upside down with red and blue
//      exchanged; decoding undoes both. Only the first 3 x width bytes of
//      each canvas row are read.
#pragma once

#include <cstdint>

#include "codec/image_kit.h"
#include "codec/row_sink.h"

int jp2RoundTripRows(const uint8_t* canvas, int rowStep, int width, int height, int quality, const RowSink& sink);

// The cycle's encoding half, for callers that want the file itself:
// jp2LoadCanvas makes `container` a 24-bit copy of the canvas with canvas row
// i as stored row i (left empty for a null canvas, a row step below
// 3 x width or no memory); jp2EncodeContainer codes it into `file` (opened
// empty by the caller) with the container's quality byte, leaving any
// failure's reason in the container's last-error text.
void jp2LoadCanvas(CxImage& container, const uint8_t* canvas, int rowStep, int width, int height);
void jp2EncodeContainer(CxImage& container, CxMemFile& file);
