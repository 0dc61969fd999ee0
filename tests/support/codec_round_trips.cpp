// Whole-image codec operations for the tests (see codec_round_trips.h).
#include "support/codec_round_trips.h"

#include <cstddef>
#include <cstring>

#include "codec/jp2_cycle.h"
#include "codec/jpeg_cycle.h"
#include "codec/jpeg_error_trap.h"

int jpegRoundTrip(uint8_t* canvas, int rowStep, int width, int height, uint8_t* buffer, int capacity,
                  int colourFlag, int selector, int quality) {
    // One JpegTrip carries the state from the encoding into the decoding of the same buffer.
    JpegTrip trip;
    // An encoding failure returns before decoding starts, so the canvas is still untouched.
    if (trip.encode(canvas, rowStep, width, height, buffer, capacity, colourFlag, selector, quality) < 0) return 0;
    // The whole canvas is one batch: every row is decoded in place.
    if (!trip.startDecoding(buffer, capacity, colourFlag, canvas, rowStep, width, height, 0)) return 0;
    return trip.decodeRows() ? 1 : 0;
}

namespace {

// The context handed to copyIntoCanvas: where decoded rows go and how far apart canvas rows lie.
struct CanvasTarget {
    uint8_t* canvas;
    int rowStep;
};

// As a RowSink it copies count rows landing at canvas rows first.., 3 x pixels bytes each, leaving
// the rest of every canvas row alone, and it always reports success.
bool copyIntoCanvas(void* context, int first, int count, const uint8_t* rows, int rowStep, int pixels) {
    const CanvasTarget* t = static_cast<const CanvasTarget*>(context);
    for (int k = 0; k < count; ++k) {
        // The row offsets are formed in ptrdiff_t, so the row index times the step is not computed
        // in int.
        std::memcpy(t->canvas + static_cast<std::ptrdiff_t>(t->rowStep) * (first + k),
                    rows + static_cast<std::ptrdiff_t>(rowStep) * k, 3 * static_cast<std::size_t>(pixels));
    }
    return true;
}

// Color spaces outside the three the kit names all collapse to kIjlColourOther.
int colourCode(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_RGB: return kIjlColourRgb;
        case JCS_YCbCr: return kIjlColourYcbcr;
        case JCS_GRAYSCALE: return kIjlColourGrey;
        default: return kIjlColourOther;
    }
}

// Only three-component streams whose second and third components are 1x1 get a named layout. The
// first component's factors pick it: 1x1 gives 111, 2x2 gives 411, 2x1 gives 422, and 1x2 gives
// Other.
int subsamplingCode(j_decompress_ptr d) {
    constexpr int kComponents = 3;
    if (d->num_components != kComponents) return kIjlSubOther;
    for (int ci = 1; ci < kComponents; ++ci) {
        if (d->comp_info[ci].h_samp_factor != 1 || d->comp_info[ci].v_samp_factor != 1) return kIjlSubOther;
    }
    const int h = d->comp_info[0].h_samp_factor;
    const int v = d->comp_info[0].v_samp_factor;
    if (h == 1 && v == 1) return kIjlSub111;
    if (h == 2 && v == 2) return kIjlSub411;
    if (h == 2 && v == 1) return kIjlSub422;
    return kIjlSubOther;
}

}  // namespace

int jp2RoundTrip(uint8_t* canvas, int rowStep, int width, int height, int quality) {
    CanvasTarget target{canvas, rowStep};
    return jp2RoundTripRows(canvas, rowStep, width, height, quality, RowSink{copyIntoCanvas, &target});
}

int ijlReadParams(IjlProperties* p) {
    // The checks run in order: the record, its initialization, file input (refused), then the
    // in-memory stream.
    if (p == nullptr) return kIjlInvalidArgument;
    if (p->state == nullptr) return kIjlNotInitialised;
    if (p->jpegFileName != nullptr) return kIjlUnsupported;
    if (p->jpegBuffer == nullptr || p->jpegBufferSize <= 0) return kIjlInvalidArgument;
    jpeg_decompress_struct d;
    IjlErrorTrap trap;
    // The error manager must be in place before jpeg_create_decompress, so that failures during
    // creation also land in the trap.
    d.err = ijlTrapInstall(&trap);
    // A libjpeg error jumps back here with a nonzero result. The decoder is destroyed and the code
    // recorded in the trap is returned.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&d);
        return trap.failure;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, p->jpegBuffer, static_cast<unsigned long>(p->jpegBufferSize));
    // Only the header is parsed; no scanlines are decoded.
    jpeg_read_header(&d, TRUE);
    p->jpegWidth = static_cast<int>(d.image_width);
    p->jpegHeight = static_cast<int>(d.image_height);
    p->jpegChannels = d.num_components;
    p->jpegColour = colourCode(d.jpeg_color_space);
    p->jpegSubsampling = subsamplingCode(&d);
    jpeg_destroy_decompress(&d);
    return kIjlOk;
}

int ijlDecodeWhole(IjlProperties* p) {
    if (p == nullptr) return kIjlInvalidArgument;
    const int batch = p->rowBatch;
    // The batch is set to 0 for both stepwise calls and restored afterwards, whether they succeed
    // or fail.
    p->rowBatch = 0;
    int r = ijlRead(p, kIjlDecodeStart);
    // The row step runs only after a successful start, so r keeps the first failure.
    if (r == kIjlOk) r = ijlRead(p, kIjlDecodeNextRows);
    p->rowBatch = batch;
    return r;
}
