// Receiver of decoded canvas rows, for codec cycles that hand their output to
// the caller instead of writing it into the canvas they coded.
//
// In:  rows first .. first + count - 1 of the decoded canvas, top to bottom,
//      rowStep bytes apart, each holding the first `pixels` pixels of its
//      canvas row as R, G, B bytes (the rest of the row was not decoded).
// Out: true to go on; false stops the decoding, which then counts as failed.
//      The rows are valid only during the call.
#pragma once

#include <cstdint>

struct RowSink {
    bool (*take)(void* context, int first, int count, const uint8_t* rows, int rowStep, int pixels);
    void* context;
};
