// JPEG kit: a small codec layer with a properties record and four operations
// (ijlInit, ijlWrite, ijlRead, ijlFree), built on libjpeg-turbo.
//
// In:  a properties record describing an interleaved RGB image in memory and a
//      caller-owned compressed-data buffer of fixed capacity.
// Out: ijlWrite encodes the whole image into the buffer as a baseline JPEG
//      stream; ijlRead decodes it back into the image pixels in steps of a
//      few rows (so that several decodings can run side by side, each
//      handing over a batch of rows at a time). Every operation returns
//      kIjlOk (0) on success and a negative code on failure; nothing is
//      printed, nothing exits the process, and the buffer is never grown or
//      reallocated.
//
// The layer covers what the JPEG encode-decode cycle needs: memory streams
// only, three-channel RGB images, YCbCr or RGB coding, three subsampling modes.
#pragma once

#include <cstdint>

// Colour codes of the image and of the stream.
constexpr int kIjlColourRgb = 1;
constexpr int kIjlColourYcbcr = 3;

// Stream subsampling codes: the first component's sampling against the
// other two (which are always 1x1).
constexpr int kIjlSub111 = 0;    // every component 1x1
constexpr int kIjlSub411 = 1;    // first component 2x2
constexpr int kIjlSub422 = 2;    // first component 2x1

// I/O types.
constexpr int kIjlEncodeToBuffer = 9;     // encode the whole image into the buffer
// Stepwise decoding: a start, then one call per batch of rows.
constexpr int kIjlDecodeStart = 101;      // parse the stream and prepare the decoder, no rows yet
constexpr int kIjlDecodeNextRows = 102;   // decode the next batch of rows into the pixels

// Results.
constexpr int kIjlOk = 0;
constexpr int kIjlInvalidArgument = -1;   // record missing, setting out of range, quality 0
constexpr int kIjlUnsupported = -2;       // an I/O type or setting the layer does not handle
constexpr int kIjlNoMemory = -3;          // the working state cannot be allocated
constexpr int kIjlNotInitialised = -4;    // operation on a record without working state
constexpr int kIjlBufferTooSmall = -5;    // the stream would pass the end of the buffer
constexpr int kIjlCodecError = -6;        // the codec library reported an error

struct IjlWorkState;  // the layer's working state, owned by the record

// The properties record: settings for one encoding or decoding.
struct IjlProperties {
    // Image in memory: interleaved samples, row 0 at the top.
    uint8_t* imagePixels;
    int imageWidth;
    int imageHeight;
    int imagePadBytes;  // bytes after each row's pixels up to the next row
    int imageChannels;  // 3
    int imageColour;    // kIjlColourRgb: samples R, G, B

    // Stream.
    const char* jpegFileName;  // must be null: streams live in memory
    uint8_t* jpegBuffer;
    int jpegBufferSize;  // capacity; after a successful encoding, the stream's length
    int jpegWidth;        // encoding: the image's width, height and 3
    int jpegHeight;
    int jpegChannels;
    int jpegColour;       // kIjlColourYcbcr or kIjlColourRgb, also when decoding
    int jpegSubsampling;  // encoding: kIjlSub111, kIjlSub411 or kIjlSub422
    int quality;          // quantisation scaling; 0 makes the encoding fail

    // Stepwise decoding: rowBatch rows at the image pixels take the decoded
    // rows, image row y at pixel row y % rowBatch (0: the whole image, row y
    // at row y); each kIjlDecodeNextRows call fills the batch up to its last
    // row or the image's. decodedRows counts the rows decoded so far by
    // completed calls of the codec: after a failure, the rows below it stand
    // where they were decoded. The decoder is released after the last row,
    // after a failure, and by ijlFree.
    int rowBatch;
    int decodedRows;

    IjlWorkState* state;  // allocated by ijlInit, released by ijlFree
};

// Sets every setting to its initial value and allocates the working state.
int ijlInit(IjlProperties* props);
// Releases the working state. Harmless on a record without one.
int ijlFree(IjlProperties* props);
// kIjlEncodeToBuffer: encodes the image pixels into the buffer.
int ijlWrite(IjlProperties* props, int ioType);
// kIjlDecodeStart or kIjlDecodeNextRows.
int ijlRead(IjlProperties* props, int ioType);
