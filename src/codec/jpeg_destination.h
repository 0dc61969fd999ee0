// Fixed-buffer JPEG destination that also arranges the stream's header.
//
// In:  the bytes libjpeg writes while encoding, and a caller-owned buffer of
//      fixed capacity.
// Out: the stream in the buffer from its first byte, with the header laid out
//      as SOI, the application and comment segments, the quantisation tables,
//      ONE Huffman table segment holding every table libjpeg wrote, the frame
//      header and the scan header, followed by the entropy-coded data and EOI.
//      libjpeg writes the frame header before the Huffman tables and one
//      segment per table; the header is therefore collected in a staging area
//      first and rewritten when it is complete.
//
// The buffer never grows. A stream of exactly the capacity fits; as soon as a
// byte passes the end, the encoding fails with kIjlBufferTooSmall (through the
// error trap of jpeg_error_trap.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

struct IjlDestination {
    jpeg_destination_mgr pub;  // first member: libjpeg sees only this part

    uint8_t* out = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;  // bytes of the stream in the buffer
    bool headerDone = false;
    bool spilling = false;

    // libjpeg's header and first data bytes, until the header is complete.
    static constexpr std::size_t kStageBytes = 4096;
    uint8_t stage[kStageBytes];
    // Handed to libjpeg when the buffer is exactly full: libjpeg asks for room
    // right after filling the last byte, even when no byte follows.
    uint8_t spill[1];
};

// Makes the destination the encoder's and points it at the caller's buffer.
void ijlAttachDestination(j_compress_ptr cinfo, IjlDestination* dest, uint8_t* out,
                          std::size_t capacity);
