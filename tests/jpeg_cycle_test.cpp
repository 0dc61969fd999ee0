// JPEG encode-decode cycle: the stream it writes (markers, tables, frame and
// scan), its failures, and the pixels it decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "codec/jpeg_cycle.h"
#include "codec/jpeg_kit.h"
#include "support/case_name.h"
#include "support/codec_round_trips.h"

using codectest::Canvas;
using codectest::Rgb;

namespace {

// ---------------------------------------------------------------- stream reader

struct Segment {
    // The byte that follows 0xFF.
    uint8_t marker;
    std::vector<uint8_t> body;  // after the length field
};

// ok is set only when SOI opens the data, the header parses through SOS, and an EOI follows the
// scan.
struct Stream {
    bool ok = false;
    std::vector<Segment> header;  // SOI excluded, up to and including SOS
    std::size_t length = 0;       // through EOI
    int restartMarkers = 0;
};

// Parses length-carrying segments from just after SOI up to and including SOS, then scans the
// entropy-coded data for EOI, counting restart markers on the way. The returned length includes
// EOI's two bytes.
Stream readStream(const uint8_t* b, std::size_t cap) {
    Stream s;
    if (cap < 2 || b[0] != 0xFF || b[1] != 0xD8) return s;
    std::size_t p = 2;
    for (;;) {
        // Each header segment needs 0xFF, a marker byte and a 2-byte length, so a marker without a
        // length here ends the parse with ok false.
        if (p + 4 > cap || b[p] != 0xFF) return s;
        // The length is big-endian and counts its own two bytes: bytes 0x00 0x11 give 17, a
        // 15-byte body.
        std::size_t len = (std::size_t(b[p + 2]) << 8) | b[p + 3];
        if (len < 2 || p + 2 + len > cap) return s;
        s.header.push_back({b[p + 1], std::vector<uint8_t>(b + p + 4, b + p + 2 + len)});
        p += 2 + len;
        // p has already moved past the segment, so this index reads the marker byte of the segment
        // just stored; the header loop stops after SOS.
        if (b[p - 2 - len + 1] == 0xDA) break;
    }
    for (; p + 1 < cap; ++p) {
        // 0xFF 0x00 is a stuffed data byte, not a marker.
        if (b[p] != 0xFF || b[p + 1] == 0x00) continue;
        if (b[p + 1] >= 0xD0 && b[p + 1] <= 0xD7) ++s.restartMarkers;
        if (b[p + 1] == 0xD9) {
            // p is EOI's 0xFF, so the stream ends two bytes later.
            s.length = p + 2;
            s.ok = true;
            return s;
        }
    }
    return s;
}

// Returns the nth segment (0-based) with this marker. nth is decremented only when the marker
// matches, so nth 1 skips the first DQT and returns the second.
const Segment* findSegment(const Stream& s, uint8_t marker, int nth = 0) {
    for (const Segment& seg : s.header)
        if (seg.marker == marker && nth-- == 0) return &seg;
    return nullptr;
}

std::vector<uint8_t> markerOrder(const Stream& s) {
    std::vector<uint8_t> m;
    for (const Segment& seg : s.header) m.push_back(seg.marker);
    return m;
}

// ---------------------------------------------------------------- oracles

const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Laid out in row-major order, 8 entries per row. The test reads it at kZigzag[k] because DQT
// entries are in zigzag order.
const int kAnnexK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Only the top-left 4 × 4 entries are listed; every other position is 99. For example, pos 9 (row
// 1, column 1) gives 21, and pos 12 (column 4) gives 99.
int annexK2(int pos) {
    const int top[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
    int row = pos / 8, col = pos % 8;
    return row < 4 && col < 4 ? top[row][col] : 99;
}

// Compared with the COM body using sizeof, so the terminating zero byte is expected as part of it.
const char kComment[] = "Intel(R) JPEG Library, version [2.0.16.48]";

struct Trip {
    Canvas canvas;
    std::vector<uint8_t> buffer;
    int result = -1;
    Stream stream;
};

// Fills a smooth canvas and runs the cycle, which leaves the decoded pixels in r.canvas. The
// default capacity is 3·w·h + 4096; for 16 × 16 that is 4864. The stream is parsed even on
// failure, and ok then shows whether a whole stream was written.
Trip encode(int w, int h, int colourFlag, int selector, int quality, int capacity = 0) {
    Trip r{Canvas(w, h), {}, -1, {}};
    r.canvas.fill(codectest::smoothPixel);
    if (capacity == 0) capacity = 3 * w * h + 4096;
    r.buffer.assign(static_cast<std::size_t>(capacity), 0);
    r.result = jpegRoundTrip(r.canvas.data(), r.canvas.step, w, h, r.buffer.data(), capacity, colourFlag,
                             selector, quality);
    r.stream = readStream(r.buffer.data(), r.buffer.size());
    return r;
}

// ---------------------------------------------------------------- quantisation

struct QuantCase {
    int quality;
    // Maps the table index (0 or 1) and that table's Annex K entry t to the byte expected in the
    // DQT.
    int (*expected)(int table, int t);
    friend void PrintTo(const QuantCase& c, std::ostream* os) { *os << caseName("Quality", c.quality); }
};

// At quality 1 every entry comes out as 255.
int qAll255(int, int) { return 255; }
// At quality 2 only the entry 10 of table 0 stays below 255, at 25 × 10 = 250. Table 1's smallest
// entry, 17, gives 425 at the same factor, which is above 255.
int qQuality2(int table, int t) { return table == 0 && t == 10 ? 250 : 255; }
int qAnnexK(int, int t) { return t; }
// Half of t, rounded up: 11 gives 6.
int qHalf(int, int t) { return (t + 1) / 2; }
// Used for 100 and for 255 alike, so qualities above 100 give the same tables as 100.
int qAllOne(int, int) { return 1; }

class JpegCycleQuant : public ::testing::TestWithParam<QuantCase> {};

TEST_P(JpegCycleQuant, TablesFollowAnnexKScaledByQuality) {
    const QuantCase& c = GetParam();
    // 16 × 16, YCbCr, selector 2.
    Trip r = encode(16, 16, 1, 2, c.quality);
    ASSERT_EQ(r.result, 1);
    ASSERT_TRUE(r.stream.ok);
    for (int table = 0; table < 2; ++table) {
        const Segment* dqt = findSegment(r.stream, 0xDB, table);
        ASSERT_NE(dqt, nullptr);
        // The first byte holds precision and table id; it equals the table id only when the high
        // nibble, the precision, is 0 (8-bit).
        ASSERT_EQ(dqt->body.size(), 65u);  // one 8-bit table per segment
        EXPECT_EQ(dqt->body[0], table);
        for (int k = 0; k < 64; ++k) {
            // kZigzag maps zigzag index k to row-major position: k = 2 gives 8 (row 1, column 0).
            int pos = kZigzag[k];
            int t = table == 0 ? kAnnexK1[pos] : annexK2(pos);
            EXPECT_EQ(dqt->body[1 + k], c.expected(table, t)) << "table " << table << " zigzag " << k;
        }
    }
}

// PrintToStringParamName names each case through the PrintTo friend.
INSTANTIATE_TEST_SUITE_P(Qualities, JpegCycleQuant,
                         ::testing::Values(QuantCase{1, qAll255}, QuantCase{2, qQuality2},
                                           QuantCase{50, qAnnexK}, QuantCase{75, qHalf},
                                           QuantCase{100, qAllOne}, QuantCase{255, qAllOne}),
                         ::testing::PrintToStringParamName());

// ---------------------------------------------------------------- markers

TEST(JpegCycleMarkers, OrderAndContentsInBothCodings) {
    // 1 selects YCbCr coding, 0 RGB coding.
    for (int colourFlag : {1, 0}) {
        SCOPED_TRACE(colourFlag);
        Trip r = encode(24, 20, colourFlag, 2, 75);
        ASSERT_EQ(r.result, 1);
        ASSERT_TRUE(r.stream.ok);
        // YCbCr streams carry APP0 (JFIF); RGB streams carry APP14 (Adobe).
        const uint8_t app = colourFlag ? 0xE0 : 0xEE;
        // The fixed order: APP, COM, two DQTs, one DHT, SOF0, SOS.
        EXPECT_EQ(markerOrder(r.stream), (std::vector<uint8_t>{app, 0xFE, 0xDB, 0xDB, 0xC4, 0xC0, 0xDA}));
        EXPECT_EQ(r.stream.restartMarkers, 0);

        // header[0] is the APP segment; its whole body is compared byte for byte.
        const std::vector<uint8_t>& a = r.stream.header[0].body;
        if (colourFlag) {
            EXPECT_EQ(a, (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        } else {
            EXPECT_EQ(a, (std::vector<uint8_t>{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0}));
        }
        // header[1] is the COM segment.
        const std::vector<uint8_t>& com = r.stream.header[1].body;
        EXPECT_EQ(com, std::vector<uint8_t>(kComment, kComment + sizeof(kComment)));  // with its zero byte
    }
}

// One DHT segment holding DC 0, AC 0, DC 1, AC 1 with the Annex K counts.
TEST(JpegCycleMarkers, OneHuffmanSegmentWithFourAnnexKTables) {
    Trip r = encode(16, 8, 1, 0, 75);
    ASSERT_TRUE(r.stream.ok);
    const Segment* dht = findSegment(r.stream, 0xC4);
    ASSERT_NE(dht, nullptr);
    // A second DHT segment would mean the tables were split across segments.
    EXPECT_EQ(findSegment(r.stream, 0xC4, 1), nullptr);
    const std::vector<uint8_t> dcLumaBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> dcChromaBits = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    // Each byte is class << 4 | id: 0x10 is AC table 0 and 0x01 is DC table 1.
    const uint8_t classes[4] = {0x00, 0x10, 0x01, 0x11};
    std::size_t p = 0;
    for (int t = 0; t < 4; ++t) {
        // Each table needs its class byte and its 16 code-length counts.
        ASSERT_LT(p + 17, dht->body.size() + 1);
        EXPECT_EQ(dht->body[p], classes[t]);
        std::vector<uint8_t> bits(dht->body.begin() + p + 1, dht->body.begin() + p + 17);
        int count = 0;
        for (uint8_t b : bits) count += b;
        if (t == 0) {
            EXPECT_EQ(bits, dcLumaBits);
        }
        if (t == 2) {
            EXPECT_EQ(bits, dcChromaBits);
        }
        // DC tables hold 12 codes and AC tables 162.
        EXPECT_EQ(count, (classes[t] & 0x10) ? 162 : 12);
        if (!(classes[t] & 0x10)) {  // DC values are the categories 0..11
            for (int v = 0; v < 12; ++v) EXPECT_EQ(dht->body[p + 17 + v], v);
        }
        // Skips to the next table: 17 + 12 = 29 bytes for a DC table and 17 + 162 = 179 for an AC
        // table, so 416 bytes in all.
        p += 17 + count;
    }
    // The four tables must fill the segment exactly.
    EXPECT_EQ(p, dht->body.size());
}

// ---------------------------------------------------------------- frame and scan

struct FrameCase {
    int colourFlag;
    int selector;
    uint8_t firstSampling;  // H << 4 | V of component 0
    // The kit's code for the subsampling that ijlReadParams reports.
    int subsamplingCode;
    friend void PrintTo(const FrameCase& c, std::ostream* os) {
        *os << caseName("", c.colourFlag ? "YCbCr" : "Rgb", "Selector", c.selector);
    }
};

class JpegCycleFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(JpegCycleFrame, ComponentsTablesAndSampling) {
    const FrameCase& c = GetParam();
    // Neither size is a multiple of 8 or 16, so partial blocks occur in both directions.
    const int w = 37, h = 21;
    Trip r = encode(w, h, c.colourFlag, c.selector, 80);
    ASSERT_EQ(r.result, 1);
    ASSERT_TRUE(r.stream.ok);
    const Segment* sof = findSegment(r.stream, 0xC0);
    ASSERT_NE(sof, nullptr);
    // Precision 8, then height and width as two big-endian bytes each (both below 256), then 3
    // components. Each component gives an id, a sampling byte and a table number: component 0 uses
    // table 0 with the case's sampling, and components 1 and 2 use table 1 at 0x11.
    const std::vector<uint8_t> frame = {8, 0, h, 0, w, 3, 0, c.firstSampling, 0, 1, 0x11, 1, 2, 0x11, 1};
    EXPECT_EQ(sof->body, frame);
    const Segment* sos = findSegment(r.stream, 0xDA);
    ASSERT_NE(sos, nullptr);
    // Three components, each with its DC/AC table byte, then the spectral range 0..63 and a zero
    // approximation byte: a single baseline scan.
    EXPECT_EQ(sos->body, (std::vector<uint8_t>{3, 0, 0x00, 1, 0x11, 2, 0x11, 0, 63, 0}));

    // A parameter read reports what the stream carries.
    IjlProperties props;
    // ijlInit must come before the parameter read, and ijlFree releases the record afterwards.
    ASSERT_EQ(ijlInit(&props), kIjlOk);
    props.jpegBuffer = r.buffer.data();
    props.jpegBufferSize = static_cast<int>(r.buffer.size());
    EXPECT_EQ(ijlReadParams(&props), kIjlOk);
    EXPECT_EQ(props.jpegWidth, w);
    EXPECT_EQ(props.jpegHeight, h);
    EXPECT_EQ(props.jpegChannels, 3);
    EXPECT_EQ(props.jpegColour, c.colourFlag ? kIjlColourYcbcr : kIjlColourRgb);
    EXPECT_EQ(props.jpegSubsampling, c.subsamplingCode);
    ijlFree(&props);
}

// Selector 0 codes at 1 × 1, 1 at 2 × 1 and 2 at 2 × 2; selector 15 gives the same frame as 2.
INSTANTIATE_TEST_SUITE_P(
    Selectors, JpegCycleFrame,
    ::testing::Values(FrameCase{1, 0, 0x11, kIjlSub111}, FrameCase{1, 1, 0x21, kIjlSub422},
                      FrameCase{1, 2, 0x22, kIjlSub411}, FrameCase{1, 15, 0x22, kIjlSub411},
                      FrameCase{0, 0, 0x11, kIjlSub111}, FrameCase{0, 1, 0x21, kIjlSub422},
                      FrameCase{0, 2, 0x22, kIjlSub411}, FrameCase{0, 15, 0x22, kIjlSub411}),
    ::testing::PrintToStringParamName());

// ---------------------------------------------------------------- failures

struct FailCase {
    const char* name;
    int width, height, gap;  // canvas
    // Added to the canvas's own step, so -1 makes the step one byte too small.
    int rowStepDelta;        // added to the canvas's row step when calling
    // Negative values stay negative and are passed through as they are.
    int capacity;            // 0: plenty
    int quality;
    bool nullCanvas, nullBuffer;
    // NoiseAboveRawSize sets it to 0.
    int selector = 2;
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class JpegCycleFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(JpegCycleFailure, ReturnsZeroAndLeavesCanvasUnchanged) {
    const FailCase& c = GetParam();
    Canvas canvas(c.width, c.height, c.gap);
    codectest::fillNoise(canvas, 7);
    const std::vector<uint8_t> before = canvas.bytes;
    // A capacity of 0 in the case means the default of 3·w·h + 4096.
    const int capacity = c.capacity ? c.capacity : 3 * c.width * c.height + 4096;
    // The vector gets at least one byte, so even a negative capacity passes a valid pointer.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(capacity > 0 ? capacity : 1), 0x5A);
    uint8_t* canvasPtr = c.nullCanvas ? nullptr : canvas.data();
    uint8_t* bufferPtr = c.nullBuffer ? nullptr : buffer.data();
    EXPECT_EQ(jpegRoundTrip(canvasPtr, canvas.step + c.rowStepDelta, c.width, c.height, bufferPtr, capacity, 1,
                            c.selector, c.quality),
              0);
    EXPECT_EQ(canvas.bytes, before);
}

// Every case codes a noise canvas. Width 65501 fails, while the limits test codes width 65500.
// NoiseAboveRawSize gives exactly the raw size, 3072 bytes, at quality 100 with selector 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegCycleFailure,
    ::testing::Values(FailCase{"QualityZero", 16, 16, 0, 0, 0, 0, false, false},
                      FailCase{"CapacityTooSmall", 32, 32, 0, 0, 700, 90, false, false},
                      FailCase{"CapacityBelowHeader", 16, 16, 0, 0, 100, 90, false, false},
                      FailCase{"NoiseAboveRawSize", 32, 32, 0, 0, 32 * 32 * 3, 100, false, false, 0},
                      FailCase{"Width65536", 65536, 1, 0, 0, 4096, 75, false, false},
                      FailCase{"Width65501", 65501, 1, 0, 0, 4096, 75, false, false},
                      FailCase{"Height65501", 1, 65501, 0, 0, 4096, 75, false, false},
                      FailCase{"NullCanvas", 8, 8, 0, 0, 0, 75, true, false},
                      FailCase{"NullBuffer", 8, 8, 0, 0, 0, 75, false, true},
                      FailCase{"NegativeCapacity", 8, 8, 0, 0, -5, 75, false, false},
                      FailCase{"RowStepTooSmall", 8, 8, 0, -1, 0, 75, false, false},
                      FailCase{"WidthZero", 0, 8, 3, 0, 0, 75, false, false},
                      FailCase{"HeightZero", 8, 0, 0, 0, 64, 75, false, false}),
    ::testing::PrintToStringParamName());

// A stream of exactly the capacity fits; one byte less fails. The small
// image's stream is complete before the encoder first asks for room; the
// large one's passes through the buffer after its header is in place.
TEST(JpegCycleCapacity, ExactCapacityFitsAndOneLessFails) {
    struct Case {
        int w, h, selector;
        bool large;
    };
    for (Case c : {Case{40, 24, 0, false}, Case{40, 24, 2, false}, Case{96, 64, 0, true}, Case{96, 64, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " selector " << c.selector);
        Canvas original(c.w, c.h);
        codectest::fillNoise(original, 11);
        // A reference run in a 65536-byte buffer; its canvas ends up holding the decoded pixels.
        Trip big = {original, std::vector<uint8_t>(65536), -1, {}};
        big.result = jpegRoundTrip(big.canvas.data(), big.canvas.step, c.w, c.h, big.buffer.data(), 65536, 1,
                                   c.selector, 90);
        ASSERT_EQ(big.result, 1);
        const std::size_t n = readStream(big.buffer.data(), big.buffer.size()).length;
        ASSERT_GT(n, 600u);
        // These bounds keep each case on the side its large flag names, under 4000 or over 6000
        // bytes.
        EXPECT_TRUE(c.large ? n > 6000 : n < 4000) << n;

        Canvas exact = original;
        // 16 spare bytes filled with 0x77 reveal any write past the capacity.
        std::vector<uint8_t> buffer(n + 16, 0x77);
        EXPECT_EQ(jpegRoundTrip(exact.data(), exact.step, c.w, c.h, buffer.data(), static_cast<int>(n), 1,
                                c.selector, 90),
                  1);
        EXPECT_EQ(exact.bytes, big.canvas.bytes);
        // A buffer of exactly n bytes yields the same stream as the reference, byte for byte.
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, big.buffer.begin()));
        for (std::size_t i = n; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x77) << "byte " << i;

        // One byte short, half the length, and a fixed 1500 bytes.
        for (std::size_t capacity : {n - 1, n / 2, std::size_t{1500}}) {
            Canvas shorter = original;
            std::fill(buffer.begin(), buffer.end(), 0x77);
            EXPECT_EQ(jpegRoundTrip(shorter.data(), shorter.step, c.w, c.h, buffer.data(),
                                    static_cast<int>(capacity), 1, c.selector, 90),
                      0)
                << "capacity " << capacity;
            // A failed cycle leaves the canvas as the original.
            EXPECT_EQ(shorter.bytes, original.bytes);
            // Even a failing encoding writes nothing past its capacity.
            for (std::size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x77) << "byte " << i;
        }
    }
}

// The kit reports its own results: quality 0 and a full buffer are failures,
// and a successful encoding leaves the stream's length in the record.
TEST(JpegKit, WriteResultsAndStreamLength) {
    Canvas canvas(16, 16);
    canvas.fill(codectest::smoothPixel);
    std::vector<uint8_t> buffer(8192);
    IjlProperties props;
    ASSERT_EQ(ijlInit(&props), kIjlOk);
    props.imagePixels = canvas.data();
    // Both the image and the stream sizes are set; the kit is given no stream to read here.
    props.imageWidth = props.jpegWidth = 16;
    props.imageHeight = props.jpegHeight = 16;
    props.jpegBuffer = buffer.data();
    props.jpegBufferSize = 8192;
    props.quality = 0;
    EXPECT_LT(ijlWrite(&props, kIjlEncodeToBuffer), 0);
    props.quality = 75;
    EXPECT_EQ(ijlWrite(&props, kIjlEncodeToBuffer), kIjlOk);
    // After a successful write, jpegBufferSize no longer holds the capacity but the stream length,
    // hence the explicit 300 below.
    EXPECT_EQ(static_cast<std::size_t>(props.jpegBufferSize), readStream(buffer.data(), buffer.size()).length);
    props.jpegBufferSize = 300;
    EXPECT_EQ(ijlWrite(&props, kIjlEncodeToBuffer), kIjlBufferTooSmall);
    // Mode 2 is not an encode mode the kit accepts.
    EXPECT_EQ(ijlWrite(&props, 2), kIjlUnsupported);
    EXPECT_EQ(ijlFree(&props), kIjlOk);
    // ijlFree clears the state pointer, and the next write then reports the record as not
    // initialised.
    EXPECT_EQ(props.state, nullptr);
    EXPECT_EQ(ijlWrite(&props, kIjlEncodeToBuffer), kIjlNotInitialised);
}

// What is not a whole JPEG stream is reported as a failure, silently, and
// the whole-image read then leaves the image as it was.
TEST(JpegKit, BrokenStreamsFail) {
    Trip r = encode(16, 16, 1, 0, 75);
    ASSERT_EQ(r.result, 1);
    std::vector<uint8_t> garbage(r.buffer.size(), 0x31);
    Canvas target(16, 16);
    const std::vector<uint8_t> before = target.bytes;
    struct Case {
        uint8_t* buffer;
        int size;
    };
    // Just the SOI of a valid stream, and 4096 bytes of 0x31.
    for (Case c : {Case{r.buffer.data(), 2}, Case{garbage.data(), 4096}}) {
        IjlProperties props;
        ASSERT_EQ(ijlInit(&props), kIjlOk);
        props.jpegBuffer = c.buffer;
        props.jpegBufferSize = c.size;
        EXPECT_EQ(ijlReadParams(&props), kIjlCodecError);
        props.imagePixels = target.data();
        props.imageWidth = 16;
        props.imageHeight = 16;
        // Given a broken stream, the whole-image read fails without touching the target pixels.
        EXPECT_EQ(ijlDecodeWhole(&props), kIjlCodecError);
        ijlFree(&props);
    }
    EXPECT_EQ(target.bytes, before);
}

// ---------------------------------------------------------------- pixels

TEST(JpegCycleLimits, Width65500IsCoded) {
    Canvas canvas(65500, 1);
    canvas.fill(codectest::smoothPixel);
    // 65500 × 3 bytes plus 4096 of room for headers.
    std::vector<uint8_t> buffer(65500 * 3 + 4096);
    EXPECT_EQ(jpegRoundTrip(canvas.data(), canvas.step, 65500, 1, buffer.data(), static_cast<int>(buffer.size()), 1,
                            2, 75),
              1);
}

TEST(JpegCyclePixels, NineByNineRoundTrip) {
    for (int selector : {0, 1, 2}) {
        Canvas original(9, 9, 1);
        original.fill(codectest::smoothPixel);
        Canvas canvas = original;
        // With a gap of 1, each 9-pixel row takes 27 + 1 = 28 bytes.
        std::vector<uint8_t> buffer(9 * 28 + 4096);
        EXPECT_EQ(jpegRoundTrip(canvas.data(), canvas.step, 9, 9, buffer.data(), static_cast<int>(buffer.size()), 1,
                                selector, 95),
                  1);
        // At quality 95, each sample must be within 12 of the original.
        EXPECT_LE(canvas.maxDiff(original), 12) << "selector " << selector;
        EXPECT_TRUE(canvas.gapsIntact());
    }
}

// RGB coding with a reduced first component: R at full resolution, G and B
// repeated over each 2x1 or 2x2 block of the grid at the top-left pixel.
TEST(JpegCyclePixels, RgbCodingRepeatsGreenAndBlueOverGridBlocks) {
    for (int selector : {1, 2}) {
        SCOPED_TRACE(selector);
        const int w = 23, h = 13;
        Canvas original(w, h, 2);
        codectest::fillNoise(original, 3);
        Canvas canvas = original;
        std::vector<uint8_t> buffer(65536);
        ASSERT_EQ(jpegRoundTrip(canvas.data(), canvas.step, w, h, buffer.data(), 65536, 0, selector, 100), 1);
        // Block height: 1 for selector 1 (2 × 1 blocks), 2 for selector 2 (2 × 2).
        const int bh = selector == 1 ? 1 : 2;
        int redChanges = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = canvas.px(x, y);
                // The block's top-left pixel: x & ~1 turns 5 into 4, and y - y % 2 turns 3 into 2.
                const uint8_t* anchor = canvas.px(x & ~1, y - y % bh);
                EXPECT_EQ(p[1], anchor[1]) << x << "," << y;
                EXPECT_EQ(p[2], anchor[2]) << x << "," << y;
                // At quality 100, red stays within 3 of its original value.
                EXPECT_LE(std::abs(p[0] - original.px(x, y)[0]), 3) << x << "," << y;
                redChanges += p[0] != anchor[0];
            }
        // 23 × 13 = 299 pixels, so more than 74 must differ from their block's red.
        EXPECT_GT(redChanges, w * h / 4);  // R keeps its full resolution
        EXPECT_TRUE(canvas.gapsIntact());
    }
}

// RGB coding without subsampling at quality 100 is near lossless: the samples
// are coded unchanged, with no colour transform.
TEST(JpegCyclePixels, RgbCodingKeepsSamples) {
    Canvas original(16, 16);
    codectest::fillNoise(original, 5);
    Canvas canvas = original;
    std::vector<uint8_t> buffer(65536);
    ASSERT_EQ(jpegRoundTrip(canvas.data(), canvas.step, 16, 16, buffer.data(), 65536, 0, 0, 100), 1);
    EXPECT_LE(canvas.maxDiff(original), 2);
}

TEST(JpegCyclePixels, YcbcrRoundTripOfSmoothImageIsClose) {
    for (int selector : {0, 1, 2}) {
        SCOPED_TRACE(selector);
        const int w = 48, h = 40;
        Canvas original(w, h, 7);
        original.fill(codectest::smoothPixel);
        Canvas canvas = original;
        std::vector<uint8_t> buffer(3 * w * h + 4096);
        ASSERT_EQ(jpegRoundTrip(canvas.data(), canvas.step, w, h, buffer.data(), static_cast<int>(buffer.size()), 1,
                                selector, 90),
                  1);
        long sum = 0;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 3 * w; ++i) sum += std::abs(canvas.px(0, y)[i] - original.px(0, y)[i]);
        // Mean absolute error over 3 × 48 × 40 = 5760 samples.
        EXPECT_LT(double(sum) / (3.0 * w * h), 2.5);
        EXPECT_LE(canvas.maxDiff(original), 40);
        EXPECT_TRUE(canvas.gapsIntact());
    }
}

// The block grid is anchored at the top-left pixel: flat areas meeting on
// the 8-pixel grid lines counted from the top-left corner decode exactly (their
// levels are multiples of both quantisation steps at quality 50), while the
// same edges one pixel further away spread over their blocks. The canvas size
// is not a multiple of 8, so a grid anchored elsewhere would cut the areas.
TEST(JpegCyclePixels, BlockGridStartsAtTopLeft) {
    auto run = [](int edge) {
        Canvas canvas(36, 12);
        // Light where x < edge or y < edge, dark elsewhere, on a 36 × 12 canvas, coded as RGB with
        // selector 0 at quality 50.
        canvas.fill([&](int x, int y) { return x < edge || y < edge ? Rgb{196, 196, 196} : Rgb{60, 60, 60}; });
        Canvas original = canvas;
        std::vector<uint8_t> buffer(16384);
        EXPECT_EQ(jpegRoundTrip(canvas.data(), canvas.step, 36, 12, buffer.data(), 16384, 0, 0, 50), 1);
        return canvas.maxDiff(original);
    };
    // With edge 8, every boundary lies on a grid line counted from the top-left.
    EXPECT_EQ(run(8), 0);
    EXPECT_GT(run(9), 0);
}

// ---------------------------------------------------------------- stepwise decoding

// Decoded in batches of rows, every row lands at its row modulo the batch and
// equals the in-place cycle's row; decodedRows counts the rows of each batch.
TEST(JpegTrip, BatchesGiveTheInPlaceRows) {
    struct Case {
        int colourFlag, selector, batch;
    };
    // A batch of 0 decodes the whole image in one call.
    for (Case c : {Case{1, 2, 16}, Case{1, 2, 5}, Case{1, 1, 8}, Case{1, 0, 1}, Case{0, 2, 16}, Case{0, 0, 3},
                   Case{1, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colourFlag << " selector " << c.selector << " batch "
                                        << c.batch);
        const int w = 45, h = 37;
        Canvas original(w, h, 4);
        codectest::fillNoise(original, 21);
        Canvas inPlace = original;
        std::vector<uint8_t> buffer(3 * w * h + 4096);
        ASSERT_EQ(jpegRoundTrip(inPlace.data(), inPlace.step, w, h, buffer.data(), int(buffer.size()), c.colourFlag,
                                c.selector, 60),
                  1);

        std::vector<uint8_t> stream(buffer.size(), 0);
        JpegTrip trip;
        // trip.encode returns the stream length, or a negative kit code.
        const int length = trip.encode(original.data(), original.step, w, h, stream.data(), int(stream.size()),
                                       c.colourFlag, c.selector, 60);
        EXPECT_EQ(std::size_t(length), readStream(stream.data(), stream.size()).length);
        EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + length, buffer.begin()));  // the same stream

        // The batch height; with 0, the whole height.
        const int rows = c.batch > 0 ? c.batch : h;
        Canvas batch(w, rows, 4);
        ASSERT_TRUE(trip.startDecoding(stream.data(), int(stream.size()), c.colourFlag, batch.data(), batch.step, w, h,
                                       c.batch));
        EXPECT_EQ(trip.decodedRows(), 0);
        // With batch 5 and h = 37, decodedRows goes 5, 10, …, 35, 37; the last batch holds 2 rows.
        for (int first = 0; first < h; first += rows) {
            ASSERT_TRUE(trip.decodeRows());
            ASSERT_EQ(trip.decodedRows(), std::min(first + rows, h));
            // Row y lands in slot y % rows: with batch 5, row 36 goes to slot 1.
            for (int y = first; y < trip.decodedRows(); ++y)
                ASSERT_EQ(std::memcmp(batch.px(0, y % rows), inPlace.px(0, y), 3 * w), 0) << "row " << y;
        }
        EXPECT_TRUE(batch.gapsIntact());
        EXPECT_FALSE(trip.decodeRows());  // nothing left to decode
    }
}

// The encoding's results: the stream's length, or the kit's failure.
TEST(JpegTrip, EncodeResults) {
    Canvas canvas(32, 32);
    codectest::fillNoise(canvas, 4);
    std::vector<uint8_t> buffer(8192);
    JpegTrip trip;
    EXPECT_GT(trip.encode(canvas.data(), canvas.step, 32, 32, buffer.data(), 8192, 1, 2, 50), 600);
    // 700 bytes is too small for this noise at quality 90.
    EXPECT_EQ(trip.encode(canvas.data(), canvas.step, 32, 32, buffer.data(), 700, 1, 2, 90), kIjlBufferTooSmall);
    EXPECT_EQ(trip.encode(canvas.data(), canvas.step, 32, 32, buffer.data(), 8192, 1, 2, 0), kIjlInvalidArgument);
    // Width 65536 is refused with a negative code.
    EXPECT_LT(trip.encode(canvas.data(), canvas.step, 65536, 1, buffer.data(), 8192, 1, 2, 50), 0);
    // Two bytes are not a stream, so decoding cannot start.
    EXPECT_FALSE(trip.startDecoding(buffer.data(), 2, 1, canvas.data(), canvas.step, 32, 32, 8));  // no stream
}

// A decoding left unfinished is released with the trip, or when the trip
// starts over; the kit refuses rows without a started decoding and reads only
// stepwise.
TEST(JpegTrip, UnfinishedDecodingsAreReleased) {
    const int w = 40, h = 40;
    Canvas canvas(w, h);
    codectest::fillNoise(canvas, 8);
    std::vector<uint8_t> buffer(3 * w * h + 4096);
    Canvas rows(w, 16);
    {
        JpegTrip trip;
        ASSERT_GT(trip.encode(canvas.data(), canvas.step, w, h, buffer.data(), int(buffer.size()), 1, 2, 75), 0);
        ASSERT_TRUE(trip.startDecoding(buffer.data(), int(buffer.size()), 1, rows.data(), rows.step, w, h, 16));
        ASSERT_TRUE(trip.decodeRows());
        // Starting again on the same trip drops the first decoding and counts rows from 0.
        ASSERT_TRUE(trip.startDecoding(buffer.data(), int(buffer.size()), 1, rows.data(), rows.step, w, h, 16));
        EXPECT_EQ(trip.decodedRows(), 0);
        ASSERT_TRUE(trip.decodeRows());
        EXPECT_EQ(trip.decodedRows(), 16);
    }  // released here, unfinished

    IjlProperties props;
    ASSERT_EQ(ijlInit(&props), kIjlOk);
    props.jpegBuffer = buffer.data();
    props.jpegBufferSize = int(buffer.size());
    props.imagePixels = rows.data();
    props.imageWidth = w;
    props.imageHeight = h;
    props.rowBatch = 16;
    // Asking for the next rows with no decoding started is refused.
    EXPECT_EQ(ijlRead(&props, kIjlDecodeNextRows), kIjlInvalidArgument);
    EXPECT_EQ(ijlRead(&props, kIjlEncodeToBuffer), kIjlUnsupported);  // the kit reads only stepwise
    props.rowBatch = -1;
    // A negative batch is refused at start.
    EXPECT_EQ(ijlRead(&props, kIjlDecodeStart), kIjlInvalidArgument);
    props.rowBatch = 16;
    EXPECT_EQ(ijlRead(&props, kIjlDecodeStart), kIjlOk);
    // Freeing the record succeeds while a decoding is still open.
    EXPECT_EQ(ijlFree(&props), kIjlOk);  // with the decoding started
}

}  // namespace
