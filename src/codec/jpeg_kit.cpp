// JPEG kit operations on libjpeg-turbo: record set-up and release, encoding
// into a fixed buffer and stepwise decoding from it.
//
// Encoding: Annex K quantisation tables (K.1 luminance as table 0, K.2
// chrominance as table 1) scaled by the quality; Annex K Huffman tables;
// component identifiers 0, 1, 2 with component 0 on tables 0 and components 1
// and 2 on tables 1, in YCbCr and RGB coding alike; the first component at
// 1x1, 2x1 or 2x2 sampling, the others at 1x1; accurate integer DCT.
// Decoding: the colour coding is set from the record, half-resolution
// components are brought back by repeating samples, accurate integer DCT.
#include "codec/jpeg_kit.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/jpeg_destination.h"
#include "codec/jpeg_error_trap.h"

struct IjlWorkState {
    IjlDestination dest;
    // The decoder of a stepwise decoding, alive from its start to its last
    // row, its failure or ijlFree.
    IjlErrorTrap trap;
    jpeg_decompress_struct decoder;
    bool decoding = false;
};

namespace {

constexpr int kMaxDimension = 65535;
constexpr int kComponents = 3;

const char kIdentification[] = "Intel(R) JPEG Library, version [2.0.16.48]";

// Annex K, Table K.1 (luminance), in natural (row by row) order.
const unsigned int kLumaTable[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Annex K, Table K.2 (chrominance), in natural order.
const unsigned int kChromaTable[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Percentage scale of the tables for a nonzero quality: 5000 / Q below 50,
// 200 - 2Q from 50 on. Entries become (t * S + 50) / 100, limited to 1..255,
// so every scale at or below 0 gives 1 and every scale above 25500 gives 255;
// the scale is held in that range so that no product overflows.
int qualityScale(int quality) {
    long long scale = quality < 50 ? 5000 / quality : 200 - 2LL * quality;
    if (scale < 0) scale = 0;
    if (scale > 25500) scale = 25500;
    return static_cast<int>(scale);
}

bool dimensionOk(int n) { return n >= 1 && n <= kMaxDimension; }

// First byte of row y of the record's image.
JSAMPROW imageRow(const IjlProperties* p, int y) {
    std::ptrdiff_t step = 3 * static_cast<std::ptrdiff_t>(p->imageWidth) + p->imagePadBytes;
    return p->imagePixels + step * y;
}

// Rows handed to libjpeg in one call at most: as many as one call takes
// (two 16-row MCU rows while encoding). Passing several rows lets it skip
// copies of its own.
constexpr JDIMENSION kRowsPerCall = 32;

JDIMENSION encoderRows(JSAMPROW* rows, const IjlProperties* p, JDIMENSION first, JDIMENSION height) {
    const JDIMENSION n = height - first < kRowsPerCall ? height - first : kRowsPerCall;
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = imageRow(p, static_cast<int>(first + i));
    return n;
}

// Settings that every whole-image operation needs.
int checkImage(const IjlProperties* p) {
    if (p->imagePixels == nullptr || !dimensionOk(p->imageWidth) || !dimensionOk(p->imageHeight) ||
        p->imagePadBytes < 0 || p->imageChannels != kComponents) {
        return kIjlInvalidArgument;
    }
    if (p->imageColour != kIjlColourRgb) return kIjlUnsupported;
    return kIjlOk;
}

// Settings of the memory stream.
int checkStream(const IjlProperties* p) {
    if (p->state == nullptr) return kIjlNotInitialised;
    if (p->jpegFileName != nullptr) return kIjlUnsupported;
    if (p->jpegBuffer == nullptr || p->jpegBufferSize <= 0) return kIjlInvalidArgument;
    return kIjlOk;
}

int checkEncoding(const IjlProperties* p) {
    if (int r = checkStream(p); r != kIjlOk) return r;
    if (int r = checkImage(p); r != kIjlOk) return r;
    if (p->jpegWidth != p->imageWidth || p->jpegHeight != p->imageHeight ||
        p->jpegChannels != kComponents || p->quality == 0) {
        return kIjlInvalidArgument;
    }
    if (p->jpegColour != kIjlColourRgb && p->jpegColour != kIjlColourYcbcr) return kIjlUnsupported;
    if (p->jpegSubsampling != kIjlSub111 && p->jpegSubsampling != kIjlSub411 &&
        p->jpegSubsampling != kIjlSub422) {
        return kIjlUnsupported;
    }
    return kIjlOk;
}

// Component identifiers, table numbers and sampling factors.
void setComponents(j_compress_ptr c, int subsampling) {
    for (int ci = 0; ci < kComponents; ++ci) {
        jpeg_component_info& comp = c->comp_info[ci];
        const int table = ci == 0 ? 0 : 1;
        comp.component_id = ci;
        comp.quant_tbl_no = table;
        comp.dc_tbl_no = table;
        comp.ac_tbl_no = table;
        comp.h_samp_factor = 1;
        comp.v_samp_factor = 1;
    }
    if (subsampling != kIjlSub111) c->comp_info[0].h_samp_factor = 2;
    if (subsampling == kIjlSub411) c->comp_info[0].v_samp_factor = 2;
}

// Everything between jpeg_create_compress and jpeg_start_compress.
void setUpEncoder(j_compress_ptr c, const IjlProperties* p) {
    c->image_width = static_cast<JDIMENSION>(p->imageWidth);
    c->image_height = static_cast<JDIMENSION>(p->imageHeight);
    c->input_components = kComponents;
    c->in_color_space = JCS_RGB;
    jpeg_set_defaults(c);  // also loads the Annex K Huffman tables
    const bool ycc = p->jpegColour == kIjlColourYcbcr;
    jpeg_set_colorspace(c, ycc ? JCS_YCbCr : JCS_RGB);
    c->write_JFIF_header = ycc ? TRUE : FALSE;  // JFIF 1.01, density units 0, 1x1
    c->write_Adobe_marker = ycc ? FALSE : TRUE;  // version 100, flags 0, transform 0
    setComponents(c, p->jpegSubsampling);
    const int scale = qualityScale(p->quality);
    jpeg_add_quant_table(c, 0, kLumaTable, scale, TRUE);
    jpeg_add_quant_table(c, 1, kChromaTable, scale, TRUE);
    c->dct_method = JDCT_ISLOW;
    c->optimize_coding = FALSE;
    c->restart_interval = 0;
    c->restart_in_rows = 0;
}

int encodeToBuffer(IjlProperties* p) {
    if (int r = checkEncoding(p); r != kIjlOk) return r;
    IjlDestination* dest = &p->state->dest;
    jpeg_compress_struct c;
    IjlErrorTrap trap;
    c.err = ijlTrapInstall(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&c);
        return trap.failure;
    }
    jpeg_create_compress(&c);
    ijlAttachDestination(&c, dest, p->jpegBuffer, static_cast<std::size_t>(p->jpegBufferSize));
    setUpEncoder(&c, p);
    jpeg_start_compress(&c, TRUE);
    jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(kIdentification),
                      sizeof(kIdentification));  // the text and its zero byte
    JSAMPROW rows[kRowsPerCall];
    while (c.next_scanline < c.image_height) {
        const JDIMENSION n = encoderRows(rows, p, c.next_scanline, c.image_height);
        jpeg_write_scanlines(&c, rows, n);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    p->jpegBufferSize = static_cast<int>(dest->used);
    return kIjlOk;
}

// Decoder settings; false when the stream or the record's colour coding
// cannot be decoded into the record's image.
bool setUpDecoder(j_decompress_ptr d, const IjlProperties* p) {
    if (d->num_components != kComponents) return false;
    if (p->jpegColour == kIjlColourYcbcr) {
        d->jpeg_color_space = JCS_YCbCr;
    } else if (p->jpegColour == kIjlColourRgb) {
        d->jpeg_color_space = JCS_RGB;
    } else {
        return false;
    }
    d->out_color_space = JCS_RGB;
    d->do_fancy_upsampling = FALSE;  // repeat half-resolution samples
    d->dct_method = JDCT_ISLOW;
    return true;
}

bool outputMatchesImage(j_decompress_ptr d, const IjlProperties* p) {
    return d->output_components == kComponents && d->output_width == static_cast<JDIMENSION>(p->imageWidth) &&
           d->output_height == static_cast<JDIMENSION>(p->imageHeight);
}

// Releases the decoder of a stepwise decoding, finished or not.
void endDecoding(IjlWorkState* s) {
    if (!s->decoding) return;
    jpeg_destroy_decompress(&s->decoder);
    s->decoding = false;
}

// kIjlDecodeStart: the decoder in the working state, set up and started.
int startDecoding(IjlProperties* p) {
    if (int r = checkStream(p); r != kIjlOk) return r;
    if (int r = checkImage(p); r != kIjlOk) return r;
    if (p->rowBatch < 0) return kIjlInvalidArgument;
    IjlWorkState* s = p->state;
    endDecoding(s);  // an unfinished earlier decoding is dropped
    p->decodedRows = 0;
    j_decompress_ptr d = &s->decoder;
    d->err = ijlTrapInstall(&s->trap);
    if (setjmp(s->trap.jump)) {
        jpeg_destroy_decompress(d);
        s->decoding = false;
        return s->trap.failure;
    }
    jpeg_create_decompress(d);
    s->decoding = true;
    jpeg_mem_src(d, p->jpegBuffer, static_cast<unsigned long>(p->jpegBufferSize));
    jpeg_read_header(d, TRUE);
    if (!setUpDecoder(d, p)) ijlTrapFail(reinterpret_cast<j_common_ptr>(d), kIjlUnsupported);
    jpeg_start_decompress(d);
    if (!outputMatchesImage(d, p)) ijlTrapFail(reinterpret_cast<j_common_ptr>(d), kIjlInvalidArgument);
    return kIjlOk;
}

// kIjlDecodeNextRows: decodes up to the batch's last row or the image's,
// handing libjpeg as many rows per call as it takes.
int decodeNextRows(IjlProperties* p) {
    if (p->state == nullptr) return kIjlNotInitialised;
    IjlWorkState* s = p->state;
    if (!s->decoding || p->imagePixels == nullptr || p->rowBatch < 0) return kIjlInvalidArgument;
    j_decompress_ptr d = &s->decoder;
    if (setjmp(s->trap.jump)) {
        jpeg_destroy_decompress(d);
        s->decoding = false;
        return s->trap.failure;
    }
    const JDIMENSION batch = p->rowBatch > 0 ? static_cast<JDIMENSION>(p->rowBatch) : d->output_height;
    const JDIMENSION next = (d->output_scanline / batch + 1) * batch;
    const JDIMENSION end = next < d->output_height ? next : d->output_height;
    JSAMPROW rows[kRowsPerCall];
    while (d->output_scanline < end) {
        const JDIMENSION first = d->output_scanline;
        const JDIMENSION n = end - first < kRowsPerCall ? end - first : kRowsPerCall;
        for (JDIMENSION i = 0; i < n; ++i) rows[i] = imageRow(p, static_cast<int>((first + i) % batch));
        jpeg_read_scanlines(d, rows, n);
        p->decodedRows = static_cast<int>(d->output_scanline);
    }
    if (d->output_scanline == d->output_height) {
        jpeg_finish_decompress(d);
        endDecoding(s);
    }
    return kIjlOk;
}

}  // namespace

int ijlInit(IjlProperties* props) {
    if (props == nullptr) return kIjlInvalidArgument;
    std::memset(props, 0, sizeof(*props));
    props->imageChannels = kComponents;
    props->imageColour = kIjlColourRgb;
    props->jpegChannels = kComponents;
    props->jpegColour = kIjlColourYcbcr;
    props->jpegSubsampling = kIjlSub411;
    props->quality = 75;
    void* block = std::malloc(sizeof(IjlWorkState));
    if (block == nullptr) return kIjlNoMemory;
    props->state = new (block) IjlWorkState();
    return kIjlOk;
}

int ijlFree(IjlProperties* props) {
    if (props == nullptr) return kIjlInvalidArgument;
    if (props->state != nullptr) {
        endDecoding(props->state);
        props->state->~IjlWorkState();
        std::free(props->state);
        props->state = nullptr;
    }
    return kIjlOk;
}

int ijlWrite(IjlProperties* props, int ioType) {
    if (props == nullptr) return kIjlInvalidArgument;
    if (ioType != kIjlEncodeToBuffer) return kIjlUnsupported;
    return encodeToBuffer(props);
}

int ijlRead(IjlProperties* props, int ioType) {
    if (props == nullptr) return kIjlInvalidArgument;
    switch (ioType) {
        case kIjlDecodeStart: return startDecoding(props);
        case kIjlDecodeNextRows: return decodeNextRows(props);
        default: return kIjlUnsupported;
    }
}
