// JPEG 2000 encode-decode cycle: geometry and channel order through the cycle,
// the intermediate file as a plain JPEG 2000 decoder sees it, the encoder's
// settings, failures, and the imaging kit's container and in-memory file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <openjpeg.h>

#include "codec_test_util.h"
#include "codec/image_kit.h"
#include "codec/jp2_cycle.h"
#include "support/alloc_fault.h"
#include "support/codec_round_trips.h"

using codectest::Canvas;
using codectest::Rgb;

namespace {

// ------------------------------------------------ the file, decoded by OpenJPEG alone

struct ByteReader {
    // Not owned: the vector must outlive every OpenJPEG call that reads through this reader.
    const std::vector<uint8_t>* bytes;
    // Offset of the next byte to hand out; it stays within 0..size because every callback checks
    // it before moving it.
    std::size_t pos;
};

// OpenJPEG read callback. It copies up to n bytes from pos and advances pos by the number copied.
// For example, with a 10-byte file, pos 8 and n 4, it copies 2 bytes and pos becomes 10; the next
// call returns -1.
OPJ_SIZE_T readBytes(void* out, OPJ_SIZE_T n, void* user) {
    ByteReader* r = static_cast<ByteReader*>(user);
    std::size_t left = r->bytes->size() - r->pos;
    // At the end it returns (OPJ_SIZE_T)-1, not 0, because that is the value OpenJPEG's stream
    // layer takes as end of data.
    if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
    std::size_t k = n < left ? n : left;
    std::memcpy(out, r->bytes->data() + r->pos, k);
    r->pos += k;
    return k;
}

// Skips forward only. A negative skip, or one that would pass the end, returns -1 and leaves pos
// where it was.
OPJ_OFF_T skipBytes(OPJ_OFF_T n, void* user) {
    ByteReader* r = static_cast<ByteReader*>(user);
    if (n < 0 || r->pos + n > r->bytes->size()) return -1;
    r->pos += static_cast<std::size_t>(n);
    return n;
}

// Absolute seek. Seeking to exactly the file size is accepted and leaves the reader at the end;
// anything beyond the size, or negative, fails.
OPJ_BOOL seekBytes(OPJ_OFF_T p, void* user) {
    ByteReader* r = static_cast<ByteReader*>(user);
    if (p < 0 || static_cast<std::size_t>(p) > r->bytes->size()) return OPJ_FALSE;
    r->pos = static_cast<std::size_t>(p);
    return OPJ_TRUE;
}

// Handler for OpenJPEG's error, warning and info messages; it drops them so that a failing decode
// prints nothing.
void quiet(const char*, void*) {}

// Filled by decodeWithOpenJpeg. The coding parameters are read before decoding, so they can be set
// while ok stays false. The -1 defaults of sgnd, qmfbid and mct mark values that were never read.
struct Decoded {
    bool ok = false;
    int numcomps = 0;
    int width = 0, height = 0;
    int prec = 0, sgnd = -1;
    OPJ_COLOR_SPACE colourSpace = OPJ_CLRSPC_UNKNOWN;
    // Every component is copied as width × height samples, using component 0's size.
    std::vector<std::vector<int>> comps;  // row-major samples per component
    // coding parameters of the default tile
    int resolutions = 0, cblkw = 0, cblkh = 0, qmfbid = -1, layers = 0, mct = -1;
    OPJ_PROG_ORDER order = OPJ_PROG_UNKNOWN;
    unsigned tdx = 0, tdy = 0;
};

// Decodes a whole JP2 file straight from memory with OpenJPEG, with no help from the kit. It reads
// the header, takes the default tile's coding parameters, then decodes and ends decompression. The
// image, stream and codec are released on every path, including when the header read fails.
Decoded decodeWithOpenJpeg(const std::vector<uint8_t>& file) {
    Decoded d;
    ByteReader reader{&file, 0};
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // A 4096-byte internal buffer; OPJ_TRUE makes this an input stream.
    opj_stream_t* stream = opj_stream_create(4096, OPJ_TRUE);
    // No free function is given: the reader lives in this stack frame and outlives the stream.
    opj_stream_set_user_data(stream, &reader, nullptr);
    // The known length lets OpenJPEG bound its skips and seeks.
    opj_stream_set_user_data_length(stream, file.size());
    opj_stream_set_read_function(stream, readBytes);
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekBytes);
    opj_image_t* image = nullptr;
    if (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image)) {
        opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
        // Only the first component's coding parameters are recorded; the encoder settings test
        // takes them to stand for the whole tile.
        const opj_tccp_info_t& tccp = info->m_default_tile_info.tccp_info[0];
        d.resolutions = static_cast<int>(tccp.numresolutions);
        // OpenJPEG stores code-block sizes as base-2 exponents, so an exponent of 6 gives 64.
        d.cblkw = 1 << tccp.cblkw;
        d.cblkh = 1 << tccp.cblkh;
        // In OpenJPEG, qmfbid 1 is the reversible 5/3 wavelet and 0 the irreversible 9/7.
        d.qmfbid = static_cast<int>(tccp.qmfbid);
        d.layers = static_cast<int>(info->m_default_tile_info.numlayers);
        d.mct = static_cast<int>(info->m_default_tile_info.mct);
        d.order = info->m_default_tile_info.prg;
        // The tile size; it equals the image size when the file is a single tile.
        d.tdx = info->tdx;
        d.tdy = info->tdy;
        // The values are already copied, so the info can be freed before decoding.
        opj_destroy_cstr_info(&info);
        if (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
            d.ok = true;
            d.numcomps = static_cast<int>(image->numcomps);
            d.width = static_cast<int>(image->comps[0].w);
            d.height = static_cast<int>(image->comps[0].h);
            d.prec = static_cast<int>(image->comps[0].prec);
            d.sgnd = static_cast<int>(image->comps[0].sgnd);
            d.colourSpace = image->color_space;
            // Samples come out as int, row-major, one vector per component.
            for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
                d.comps.emplace_back(image->comps[c].data, image->comps[c].data + d.width * d.height);
        }
    }
    // image is still null when the header read failed before creating it.
    if (image != nullptr) opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return d;
}

// The cycle's encoding half: the canvas through the container into a file.
std::vector<uint8_t> encodeCanvas(const Canvas& canvas, int quality, std::string* error = nullptr) {
    // The encoding half only: the canvas goes into a container and is written to an in-memory
    // file, with no decoding afterwards.
    CxImage container;
    jp2LoadCanvas(container, canvas.bytes.data(), canvas.step, canvas.width, canvas.height);
    // The cast keeps only the low byte, so 300 would reach the encoder as 44.
    container.setQuality(static_cast<uint8_t>(quality));
    CxMemFile file;
    file.Open();
    jp2EncodeContainer(container, file);
    // The container's error text is copied whether or not encoding succeeded.
    if (error != nullptr) *error = container.lastError();
    const uint8_t* b = file.GetBuffer();
    // A null buffer yields an empty vector; the no-memory test relies on this to see that nothing
    // was written.
    return b != nullptr ? std::vector<uint8_t>(b, b + file.Size()) : std::vector<uint8_t>();
}

// Left half red, right half blue, top row green.
Canvas splitCanvas(int w, int h, int gap) {
    Canvas c(w, h, gap);
    c.fill([&](int x, int y) {
        // A green top row makes a vertical flip visible, which the left/right split alone would
        // not.
        if (y == 0) return Rgb{0, 255, 0};
        // For w = 40, columns 0..19 are red and 20..39 are blue.
        return x < w / 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    });
    return c;
}

// ------------------------------------------------ geometry and channel order

TEST(Jp2Cycle, GeometryAndChannelOrderSurvive) {
    // 100 is the lossless rate; 60 is lossy, so only the sample tolerances below hold for it.
    for (int quality : {100, 60}) {
        SCOPED_TRACE(quality);
        const int w = 40, h = 24;
        Canvas original = splitCanvas(w, h, 5);
        Canvas canvas = original;
        EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, w, h, quality), 1);
        if (quality == 100) {
            // A byte-for-byte match covers the gap bytes too.
            EXPECT_EQ(canvas.bytes, original.bytes);  // lossless, gaps included
        }
        EXPECT_TRUE(canvas.gapsIntact());
        // Well inside each area, each sample is near its original.
        for (int y : {0, 8, h - 2})
            for (int x : {4, w / 2 - 6, w / 2 + 6, w - 4}) {
                // For w = 40 the x values are 4, 14, 26 and 36, all at least 6 columns from the
                // red/blue boundary at 20, so ringing across the edge stays mostly outside the 60
                // tolerance.
                SCOPED_TRACE(testing::Message() << x << "," << y);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(canvas.px(x, y)[c], original.px(x, y)[c], 60);
            }
    }
}

// The encoder sees the canvas upside down with red and blue exchanged.
TEST(Jp2Cycle, FileShowsCanvasUpsideDownWithRedAndBlueExchanged) {
    // Width and height differ, so a transposed file would fail the dimension checks.
    const int w = 21, h = 14;
    Canvas canvas(w, h, 3);
    codectest::fillNoise(canvas, 21);
    // Quality 100 is lossless, so each decoded sample must equal its canvas byte exactly.
    Decoded d = decodeWithOpenJpeg(encodeCanvas(canvas, 100));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.numcomps, 3);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.prec, 8);
    EXPECT_EQ(d.sgnd, 0);
    EXPECT_EQ(d.colourSpace, OPJ_CLRSPC_SRGB);
    for (int j = 0; j < h; ++j)
        for (int x = 0; x < w; ++x) {
            // File row j is canvas row h-1-j: row 0 of the file is canvas row 13.
            const uint8_t* p = canvas.px(x, h - 1 - j);
            // File component 0 holds canvas byte 2 and component 2 holds byte 0; component 1 holds
            // byte 1.
            ASSERT_EQ(d.comps[0][j * w + x], p[2]) << x << "," << j;
            ASSERT_EQ(d.comps[1][j * w + x], p[1]) << x << "," << j;
            ASSERT_EQ(d.comps[2][j * w + x], p[0]) << x << "," << j;
        }
}

// Reversible 5/3 wavelet with the colour transform, 64x64 code blocks, one
// layer, LRCP, a single tile; six resolution levels, fewer when the image's
// smaller side is below 32 pixels.
TEST(Jp2Cycle, EncoderSettings) {
    struct Case {
        int w, h, resolutions;
    };
    // The expected counts fit min(6, floor(log2(smaller side)) + 1): 32 gives 5 + 1 = 6, 31 gives
    // 4 + 1 = 5, 9 gives 3 + 1 = 4, and 1 gives 0 + 1 = 1.
    for (Case c : {Case{64, 40, 6}, Case{32, 200, 6}, Case{31, 50, 5}, Case{9, 9, 4}, Case{1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Canvas canvas(c.w, c.h);
        canvas.fill(codectest::smoothPixel);
        Decoded d = decodeWithOpenJpeg(encodeCanvas(canvas, 75));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.resolutions, c.resolutions);
        EXPECT_EQ(d.cblkw, 64);
        EXPECT_EQ(d.cblkh, 64);
        EXPECT_EQ(d.qmfbid, 1);
        EXPECT_EQ(d.mct, 1);
        EXPECT_EQ(d.layers, 1);
        EXPECT_EQ(d.order, OPJ_LRCP);
        // A tile exactly as large as the image means the image is a single tile.
        EXPECT_EQ(d.tdx, static_cast<unsigned>(c.w));
        EXPECT_EQ(d.tdy, static_cast<unsigned>(c.h));
    }
}

// Rates of 1 and more set no size limit: the cycle is lossless.
TEST(Jp2Cycle, QualityHundredAndAboveAreLossless) {
    // The values are passed as int and go past 255.
    for (int quality : {100, 101, 255, 0x1FF}) {  // 0x1FF: the low byte is 255
        SCOPED_TRACE(quality);
        Canvas original(19, 11, 2);
        codectest::fillNoise(original, 8);
        Canvas canvas = original;
        // jp2RoundTrip returns 1 even when it fails (see the failures test), so the byte
        // comparison is what proves the cycle was lossless.
        EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, 19, 11, quality), 1);
        EXPECT_EQ(canvas.bytes, original.bytes);
    }
}

// The rate is a fraction of the raw size: files grow with the quality and a
// limited file stays near its budget; quality 0 asks for the smallest file.
TEST(Jp2Cycle, FileSizeFollowsRate) {
    const int w = 64, h = 64;
    Canvas canvas(w, h);
    codectest::fillNoise(canvas, 4);
    // 3 × 64 × 64 = 12288 bytes of raw samples.
    const double raw = 3.0 * w * h;
    std::size_t previous = 0;
    for (int quality : {0, 10, 25, 50, 75, 100}) {
        SCOPED_TRACE(quality);
        std::size_t size = encodeCanvas(canvas, quality).size();
        // Each quality must give a strictly larger file than the one before it.
        EXPECT_GT(size, previous);
        previous = size;
        if (quality > 0 && quality < 100) {
            // For quality 50 the budget is 0.5 × 12288 + 300 = 6444 bytes; the 300 bytes leave
            // room for headers.
            EXPECT_LE(size, quality * 0.01 * raw + 300);
        }
    }
    // previous now holds the size at quality 100.
    EXPECT_GT(previous, raw);  // lossless noise does not compress
}

TEST(Jp2Cycle, NineByNineCanvas) {
    Canvas original(9, 9, 1);
    codectest::fillNoise(original, 9);
    CxImage container;
    jp2LoadCanvas(container, original.data(), original.step, 9, 9);
    // 9 × 3 = 27 bytes per row, rounded up to a multiple of 4, gives 28.
    EXPECT_EQ(container.rowBytes(), 28);
    Canvas canvas = original;
    EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, 9, 9, 100), 1);
    EXPECT_EQ(canvas.bytes, original.bytes);
    canvas = original;
    // At quality 0 only the gap bytes are checked; the samples can be anything that decodes.
    EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, 9, 9, 0), 1);  // whatever decodes
    EXPECT_TRUE(canvas.gapsIntact());
}

// ------------------------------------------------ failures

TEST(Jp2Cycle, FailuresReturnOneAndLeaveCanvasUnchanged) {
    // A null canvas still returns 1; the result never signals failure, so the check here is that
    // the call returns rather than crashes.
    EXPECT_EQ(jp2RoundTrip(nullptr, 30, 10, 10, 75), 1);
    Canvas original(12, 10, 2);
    codectest::fillNoise(original, 12);
    Canvas canvas = original;
    // 12 pixels need 36 bytes per row; a step of 35 is refused.
    EXPECT_EQ(jp2RoundTrip(canvas.data(), 3 * 12 - 1, 12, 10, 75), 1);  // row step too small
    EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, 0, 10, 75), 1);
    EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, 12, 0, 75), 1);
    EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, -12, 10, 75), 1);
    // After all four refused calls, the canvas bytes are unchanged.
    EXPECT_EQ(canvas.bytes, original.bytes);
}

// No memory for the containers' pixel blocks (12 x 10 pixels: 36-byte rows)
// or for the in-memory file's first block: nothing decodes.
TEST(Jp2Cycle, NoMemoryLeavesCanvasUnchanged) {
    struct Case {
        std::size_t failingSize;
        const char* encodeError;
    };
    // 36 × 10 = 360 bytes is the pixel block of a 12 × 10 container, since 36-byte rows need no
    // padding. The expected error texts are compared exactly, including the second one's trailing
    // newline.
    for (Case c : {Case{36 * 10, "null image!!!"}, Case{4096, "error: cannot encode image\n"}}) {
        SCOPED_TRACE(c.failingSize);
        Canvas original(12, 10);
        codectest::fillNoise(original, 13);
        Canvas canvas = original;
        allocfault::Guard guard;
        allocfault::failMallocOfSize(c.failingSize);
        std::string error;
        // With the allocation failing, nothing is written, so encodeCanvas returns an empty
        // vector.
        EXPECT_TRUE(encodeCanvas(canvas, 75, &error).empty());
        EXPECT_EQ(error, c.encodeError);
        // The full cycle under the same fault still returns 1, and the canvas is left as it was.
        EXPECT_EQ(jp2RoundTrip(canvas.data(), canvas.step, 12, 10, 75), 1);
        EXPECT_EQ(canvas.bytes, original.bytes);
    }
}

// ------------------------------------------------ the kit's objects

TEST(ImageKit, CodecRefusalsCarryTheirTexts) {
    CxImage empty;
    CxMemFile file;
    file.Open();
    CxImageJAS view;
    // The view shares the empty container's state, so encoding through it sees no pixels.
    view.Ghost(&empty);
    EXPECT_FALSE(view.Encode(&file, kCxFormatJp2));
    // Only a non-empty text is required; its wording is not pinned.
    EXPECT_STRNE(view.lastError(), "");
    EXPECT_EQ(file.Size(), 0u);

    CxImage decoded;
    EXPECT_FALSE(decoded.Decode(nullptr, -1, kCxFormatJp2));
    EXPECT_STREQ(decoded.lastError(), "error: cannot load image data");
    EXPECT_FALSE(decoded.hasPixels());
    // 64 bytes whose first three are 1, 2, 3 and the rest zero: not a JP2 file.
    const uint8_t garbage[64] = {1, 2, 3};
    EXPECT_FALSE(decoded.Decode(garbage, sizeof(garbage), kCxFormatJp2));
    EXPECT_STREQ(decoded.lastError(), "error: cannot load image data");
    // A failed decode leaves no rows to reach.
    EXPECT_EQ(decoded.GetBits(0), nullptr);
}

TEST(ImageKit, ContainerRowsAndGhost) {
    CxImage image;
    // Quality 90 is the container's default.
    EXPECT_EQ(image.quality(), 90);
    ASSERT_NE(image.Create(5, 3, 24, 0), nullptr);
    // 5 × 3 = 15 bytes, rounded up to a multiple of 4, gives 16.
    EXPECT_EQ(image.rowBytes(), 16);
    EXPECT_EQ(image.GetBits(1), image.GetBits(0) + 16);
    // Only rows 0..2 exist; row 3 and row -1 give null.
    EXPECT_EQ(image.GetBits(3), nullptr);
    EXPECT_EQ(image.GetBits(-1), nullptr);
    // 8 bits per pixel is refused. The next line creates the image again, so nothing after it
    // depends on what the refusal left behind.
    EXPECT_EQ(image.Create(5, 3, 8, 0), nullptr);
    ASSERT_NE(image.Create(5, 3, 24, 0), nullptr);
    image.setQuality(42);
    {
        CxImageJAS view;
        view.Ghost(&image);
        // The view hands out the very same row addresses, not a copy.
        EXPECT_EQ(view.GetBits(2), image.GetBits(2));
        EXPECT_EQ(view.quality(), 42);
    }  // the view frees nothing
    // Writing and reading a row after the view has gone shows the rows are still usable.
    image.GetBits(2)[0] = 7;
    EXPECT_EQ(image.GetBits(2)[0], 7);
}

TEST(ImageKit, MemFileGrowsSeeksAndReads) {
    CxMemFile file;
    file.Open();
    std::vector<uint8_t> block(5000, 0x11);
    EXPECT_EQ(file.Write(block.data(), block.size()), block.size());
    // Seeking past the end of a growable file is allowed; the write that follows extends the size
    // to 6002.
    EXPECT_TRUE(file.Seek(6000));
    const uint8_t tail[2] = {0xAB, 0xCD};
    EXPECT_EQ(file.Write(tail, 2), 2u);
    EXPECT_EQ(file.Size(), 6002u);
    // Bytes 5000..5999 were never written.
    EXPECT_EQ(file.GetBuffer()[5500], 0);  // the gap reads as zeros
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_TRUE(file.Seek(4999));
    uint8_t out[4] = {};
    // Reading from 4999 gives the last 0x11 byte and then three bytes from the zero gap.
    EXPECT_EQ(file.Read(out, 4), 4u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0);

    // A file over a fixed 2-byte block: it refuses writes, and it refuses seeks past its size
    // where the growable file allowed them.
    CxMemFile view(tail, 2);
    EXPECT_EQ(view.Write(tail, 1), 0u);
    EXPECT_FALSE(view.Seek(3));
    // The failed seek left the position at 0, so the read returns both bytes, 0xAB and 0xCD, and
    // stops at the end.
    EXPECT_EQ(view.Read(out, 4), 2u);
    EXPECT_EQ(out[1], 0xCD);
    file.Close();
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_EQ(file.Size(), 0u);
}

// The cycle that hands its rows over gives, row by row and top to bottom, the
// rows the in-place cycle writes; a sink that stops gets no further rows.
TEST(Jp2Cycle, RowsHandedOverEqualTheInPlaceRows) {
    const int w = 21, h = 13;
    Canvas original(w, h, 2);
    // The products wrap as uint8_t: for x = 20, y = 12 the pixel is {220, 204, 240}.
    original.fill([](int x, int y) { return Rgb{uint8_t(x * 11), uint8_t(y * 17), uint8_t(x * y)}; });
    Canvas inPlace = original;
    // Quality 40 is lossy, so the rows handed over are compared with this decoded canvas, not with
    // the original.
    EXPECT_EQ(jp2RoundTrip(inPlace.data(), inPlace.step, w, h, 40), 1);

    // next is the first row the sink expects; stopAfter is the row count at which the sink asks
    // for no more rows.
    struct Collect {
        Canvas* target;
        int next;
        int stopAfter;
    };
    Canvas collected(w, h, 2);
    Collect c{&collected, 0, h};
    // The sink checks that batches arrive in order with no gaps, copies each row into the target,
    // and returns whether it wants more rows.
    auto take = [](void* context, int first, int count, const uint8_t* rows, int rowStep, int pixels) {
        Collect* k = static_cast<Collect*>(context);
        EXPECT_EQ(first, k->next);
        EXPECT_EQ(pixels, k->target->width);
        for (int i = 0; i < count; ++i)
            std::memcpy(k->target->px(0, first + i), rows + std::ptrdiff_t(rowStep) * i, 3 * std::size_t(pixels));
        k->next = first + count;
        // With stopAfter 5, the call that brings next to 5 returns false.
        return k->next < k->stopAfter;
    };
    EXPECT_EQ(jp2RoundTripRows(original.data(), original.step, w, h, 40, RowSink{take, &c}), 1);
    EXPECT_EQ(c.next, h);
    EXPECT_EQ(collected.bytes, inPlace.bytes);

    // next staying at 5 shows that a batch ended exactly at row 5 and that no call came after the
    // sink returned false.
    Collect stopped{&collected, 0, 5};
    EXPECT_EQ(jp2RoundTripRows(original.data(), original.step, w, h, 40, RowSink{take, &stopped}), 1);
    EXPECT_EQ(stopped.next, 5);
}

}  // namespace
