// Shifted re-compression averaging (see shifted_average.h).
#include "dejpeg/shifted_average.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "dejpeg/jp2_cycle.h"
#include "dejpeg/jpeg_cycle.h"
#include "frame/prim_arith.h"

namespace {

// Replicated pixels on each side of the padded working copy: the largest
// distance from the image to a trial canvas's far edge.
constexpr int kPad = 8;

// First sample of row y of the caller's buffer.
template <typename Sample>
Sample* sampleRow(const SampleBuffer& b, int y) {
    return static_cast<Sample*>(b.image) + static_cast<std::ptrdiff_t>(y) * b.rowStride;
}

// 8-bit value of a caller's sample: 16-bit samples v become min(v >> 7, 255).
inline uint8_t eightBit(uint8_t v) { return v; }
inline uint8_t eightBit(uint16_t v) { return static_cast<uint8_t>(std::min(v >> 7, 255)); }

// Row y of the image as 8-bit samples. Pixels packed three samples apart
// form one run of samples, which the compiler turns into vector code.
template <typename Sample>
void readRowOf(const SampleBuffer& in, int y, uint8_t* dst) {
    // Held in locals: the byte stores below could otherwise alias `in`.
    const Sample* src = sampleRow<const Sample>(in, y);
    const int width = in.width;
    const std::ptrdiff_t pixelStep = in.pixelStep;
    if (pixelStep == 3) {
        for (int i = 0; i < 3 * width; ++i) dst[i] = eightBit(src[i]);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Sample* px = src + x * pixelStep;
        for (int c = 0; c < 3; ++c) dst[3 * x + c] = eightBit(px[c]);
    }
}

void readRow(const SampleBuffer& in, int y, uint8_t* dst) {
    if (in.is16 != 0) {
        readRowOf<uint16_t>(in, y, dst);
    } else {
        readRowOf<uint8_t>(in, y, dst);
    }
}

// The working copy in the middle of the padded plane, every border pixel a
// copy of the nearest edge pixel, every corner block a copy of the corner.
void readPadded(const SampleBuffer& in, ImgPlane8u3& padded) {
    const int w = in.width;
    const int h = in.height;
    for (int y = 0; y < h; ++y) {
        uint8_t* image = padded.at(kPad, kPad + y);
        readRow(in, y, image);
        for (int x = 0; x < kPad; ++x) {
            std::memcpy(padded.at(x, kPad + y), image, 3);
            std::memcpy(padded.at(kPad + w + x, kPad + y), image + 3 * (w - 1), 3);
        }
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(w + 2 * kPad);
    for (int y = 0; y < kPad; ++y) {
        std::memcpy(padded.row(y), padded.row(kPad), rowBytes);
        std::memcpy(padded.row(kPad + h + y), padded.row(kPad + h - 1), rowBytes);
    }
}

// Byte size of the canvas a trial codes: (w + 8) x (h + 8) 8-bit pixels, the
// row step rounded up to 32. Raises MemoryException where no plane of that
// size could exist (a side or a byte size past the 32-bit range, a negative
// side of a nonzero area), as the canvas's allocation would.
int64_t canvasBytes(int w, int h) {
    if (w > INT32_MAX - 8 || h > INT32_MAX - 8) throw MemoryException();
    const int64_t cw = static_cast<int64_t>(w) + 8;
    const int64_t ch = static_cast<int64_t>(h) + 8;
    if (cw * ch == 0) return 0;
    const int64_t step = (3 * cw + 31) / 32 * 32;
    if (cw < 0 || ch < 0 || step > INT32_MAX || step * ch > INT32_MAX) throw MemoryException();
    return step * ch;
}

// Allocates the planes in their order, zeroes the sums and reads the image.
void prepare(const SampleBuffer& in, const TrialSettings& s, AveragingPlanes& p) {
    const int w = in.width;
    const int h = in.height;
    planeAlloc16s3(p.sums, w, h);
    for (int y = 0; y < p.sums.height && p.sums.data != nullptr; ++y) {
        std::memset(p.sums.row(y), 0, 6 * static_cast<std::size_t>(w));
    }
    if (w <= 0 || h <= 0) return;  // nothing to pad or to code
    planeAlloc8u3(p.padded, w + 2 * kPad, h + 2 * kPad);
    readPadded(in, p.padded);
    if (s.codec == TrialCodec::Jpeg) planeAlloc8u3(p.batch, w + 8, kTrialsSideBySide * kDecodedBatchRows);
}

void addRow(int16_t* sum, const uint8_t* src, int n) {
    for (int i = 0; i < n; ++i) sum[i] = static_cast<int16_t>(sum[i] + src[i]);
}

// sum[i] += a[i] + b[i] + c[i] + d[i]: four trials per pass over the sums.
void addRow4(int16_t* sum, const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int n) {
    for (int i = 0; i < n; ++i) sum[i] = static_cast<int16_t>(sum[i] + ((a[i] + b[i]) + (c[i] + d[i])));
}

// sum[i] += src[0][i] + ... + src[count - 1][i], four sources per pass.
void addRows(int16_t* sum, const uint8_t* const* src, int count, int n) {
    int k = 0;
    for (; k + 4 <= count; k += 4) addRow4(sum, src[k], src[k + 1], src[k + 2], src[k + 3], n);
    for (; k < count; ++k) addRow(sum, src[k], n);
}

// Working-copy row y: the placed image's row in every trial window.
const uint8_t* placedRow(const AveragingPlanes& p, int y) { return p.padded.at(kPad, kPad + y); }

// ---- JPEG trials of one dy, side by side

// Asks for count rows of the sums from row first on (as far as they exist)
// to be brought into cache, for writing.
void prefetchRows(const ImgPlane16s3& sums, int first, int count) {
    const int last = std::min(first + count, sums.height);
    const std::size_t bytes = 6 * static_cast<std::size_t>(sums.width);
    for (int y = std::max(first, 0); y < last; ++y) {
        const char* row = reinterpret_cast<const char*>(sums.row(y));
        for (std::size_t i = 0; i < bytes; i += 64) __builtin_prefetch(row + i, 1, 2);
    }
}

struct GroupTrial {
    JpegTrip trip;
    int left = 0;         // the window's first canvas column: dx + 4
    int decoded = 0;      // canvas rows decoded so far
    bool decoding = false;
};

struct JpegGroup {
    JpegGroup(AveragingPlanes& planes, const StreamBuffer& buffer, const TrialSettings& settings, int offsetY)
        : p(planes), stream(buffer), s(settings), dy(offsetY) {}

    AveragingPlanes& p;
    const StreamBuffer& stream;
    const TrialSettings& s;
    int dy;
    int count = 0;    // trials waiting to be decoded
    int used = 0;     // stream bytes they take
    int largest = 0;  // the longest stream so far
    GroupTrial trials[kTrialsSideBySide];
};

// Decodes the group's trials batch by batch and adds them to the sums: for
// each canvas row of the window, the decoded row of every trial that reached
// it, the placed row of every trial that failed before it. Rows below the
// window are not decoded.
void runGroup(JpegGroup& g) {
    if (g.count == 0) return;
    AveragingPlanes& p = g.p;
    const int w = p.sums.width;
    const int top = g.dy + 4;
    const int end = top + p.sums.height;
    for (int r = 0; r < end; r += kDecodedBatchRows) {
        const int last = std::min(r + kDecodedBatchRows, end);
        const int rows = std::max(last - std::max(r, top), 0);
        for (int k = 0; k < g.count; ++k) {
            // While the decoders work, a share of the batch's sums rows is
            // brought into cache for the additions below.
            prefetchRows(p.sums, std::max(r, top) - top + rows * k / g.count, rows / g.count + 1);
            GroupTrial& t = g.trials[k];
            if (!t.decoding) continue;
            t.decoding = t.trip.decodeRows();
            t.decoded = t.trip.decodedRows();
        }
        for (int c = std::max(r, top); c < last; ++c) {
            const uint8_t* src[kTrialsSideBySide];
            for (int k = 0; k < g.count; ++k) {
                const GroupTrial& t = g.trials[k];
                src[k] = c < t.decoded ? p.batch.at(t.left, kDecodedBatchRows * k + c % kDecodedBatchRows)
                                       : placedRow(p, c - top);
            }
            addRows(p.sums.row(c - top), src, g.count, 3 * w);
        }
    }
    for (int k = 0; k < g.count; ++k) g.trials[k].trip.release();
    g.count = 0;
    g.used = 0;
}

// Codes trial dx into the stream buffer behind the group's streams.
int encodeBehind(JpegGroup& g, int dx) {
    const AveragingPlanes& p = g.p;
    return g.trials[g.count].trip.encode(p.padded.at(4 - dx, 4 - g.dy), p.padded.step, p.sums.width + 8,
                                         p.sums.height + 8, g.stream.data() + g.used, g.stream.capacity() - g.used,
                                         g.s.colourFlag, g.s.selector, g.s.quality);
}

// Adds trial dx to the group: its stream coded and its decoding started. A
// stream that needs more room than is left behind the others is coded again
// once they are done, into the whole buffer, as the trial alone would be; a
// group whose next stream would hardly fit is run first.
void addTrial(JpegGroup& g, int dx) {
    const int room = g.stream.capacity() - g.used;
    if (g.count == kTrialsSideBySide || (g.count > 0 && room / 2 < g.largest)) runGroup(g);
    int length = encodeBehind(g, dx);
    if (length == kIjlBufferTooSmall && g.used > 0) {
        runGroup(g);
        length = encodeBehind(g, dx);
    }
    const int k = g.count++;
    GroupTrial& t = g.trials[k];
    t.left = dx + 4;
    t.decoded = 0;
    t.decoding = false;
    if (length < 0) return;  // failed before decoding: the placed image
    AveragingPlanes& p = g.p;
    t.decoding = t.trip.startDecoding(g.stream.data() + g.used, g.stream.capacity() - g.used, g.s.colourFlag,
                                      p.batch.row(kDecodedBatchRows * k), p.batch.step, p.sums.width + 8,
                                      p.sums.height + 8, kDecodedBatchRows);
    g.used += length;
    g.largest = std::max(g.largest, length);
}

// ---- JPEG 2000 trials, one after another

// One trial's window of the canvas (its top-left canvas pixel is the offset
// plus 4) and how far the decoded rows have reached.
struct TrialWindow {
    AveragingPlanes* p;
    int left;
    int top;
    int nextRow;  // first canvas row the cycle has not handed over
};

// Adds the placed image for canvas rows from .. to - 1 inside the window.
void addPlacedRows(const TrialWindow& t, int from, int to) {
    const int first = std::max(from - t.top, 0);
    const int last = std::min(to - t.top, t.p->sums.height);
    for (int y = first; y < last; ++y) addRow(t.p->sums.row(y), placedRow(*t.p, y), 3 * t.p->sums.width);
}

// The cycle's sink: adds the window's part of each decoded row, and the
// placed image for window pixels past the decoded width.
bool takeRows(void* context, int first, int count, const uint8_t* rows, int rowStep, int pixels) {
    TrialWindow& t = *static_cast<TrialWindow*>(context);
    const int w = t.p->sums.width;
    const int h = t.p->sums.height;
    const int decoded = std::min(std::max(pixels - t.left, 0), w);
    addPlacedRows(t, t.nextRow, first);  // rows skipped over, if any
    for (int k = 0; k < count; ++k) {
        const int y = first + k - t.top;
        if (y < 0 || y >= h) continue;
        int16_t* sum = t.p->sums.row(y);
        addRow(sum, rows + static_cast<std::ptrdiff_t>(rowStep) * k + 3 * t.left, 3 * decoded);
        addRow(sum + 3 * decoded, placedRow(*t.p, y) + 3 * decoded, 3 * (w - decoded));
    }
    t.nextRow = std::max(t.nextRow, first + count);
    return true;
}

void runJp2Trial(AveragingPlanes& p, int dx, int dy, int quality) {
    TrialWindow t{&p, dx + 4, dy + 4, 0};
    jp2RoundTripRows(p.padded.at(4 - dx, 4 - dy), p.padded.step, p.sums.width + 8, p.sums.height + 8, quality,
                     RowSink{takeRows, &t});
    addPlacedRows(t, t.nextRow, t.top + p.sums.height);  // rows the cycle did not yield
}

// Runs every trial into the sums; returns the trial count.
int runTrials(AveragingPlanes& p, const StreamBuffer& stream, const TrialSettings& s) {
    // An image without pixels never fills the canvas; its trials are counted
    // but the codec is not run on a canvas that holds nothing.
    const bool hasPixels = p.sums.width > 0 && p.sums.height > 0;
    int count = 0;
    for (int dy = -4; dy < 4; dy += s.shiftStep) {
        JpegGroup group{p, stream, s, dy};
        for (int dx = -4; dx < 4; dx += s.shiftStep) {
            if (hasPixels && s.codec == TrialCodec::Jpeg) addTrial(group, dx);
            if (hasPixels && s.codec == TrialCodec::Jpeg2000) runJp2Trial(p, dx, dy, s.quality);
            ++count;
        }
        runGroup(group);
    }
    return count;
}

// Clamped, truncated sample: 0 below 0 and for NaN, the maximum above it.
// Written as the two selects that processors have as maximum and minimum
// instructions (with their NaN rule), so that whole rows become vector code.
int sampleOf(float v, float maxValue) {
    const float low = v > 0.0f ? v : 0.0f;
    return static_cast<int>(low < maxValue ? low : maxValue);
}

// Stores sampleOf(valueOf(element)) for every sample of the plane, packed
// pixels as one run of samples.
template <typename Sample, typename ValueOf>
void storeRows(const ImgPlane16s3& plane, const SampleBuffer& out, float maxValue, ValueOf valueOf) {
    // Held in locals: the sample stores below could otherwise alias `out`.
    const int width = out.width;
    const int height = out.height;
    const std::ptrdiff_t pixelStep = out.pixelStep;
    for (int y = 0; y < height; ++y) {
        const int16_t* src = plane.row(y);
        Sample* dst = sampleRow<Sample>(out, y);
        if (pixelStep == 3) {
            for (int i = 0; i < 3 * width; ++i) dst[i] = static_cast<Sample>(sampleOf(valueOf(src[i]), maxValue));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            Sample* px = dst + x * pixelStep;
            for (int c = 0; c < 3; ++c) px[c] = static_cast<Sample>(sampleOf(valueOf(src[3 * x + c]), maxValue));
        }
    }
}

template <typename ValueOf>
void storeSamples(const ImgPlane16s3& plane, const SampleBuffer& out, ValueOf valueOf) {
    if (out.width <= 0) return;  // no samples, however many rows
    if (out.is16 != 0) {
        storeRows<uint16_t>(plane, out, 32767.0f, valueOf);
    } else {
        storeRows<uint8_t>(plane, out, 255.0f, valueOf);
    }
}

}  // namespace

TrialSettings trialSettingsFrom(int quality, int mode, int shiftStep, TrialCodec codec) {
    TrialSettings s;
    s.codec = codec;
    s.quality = quality & 255;
    s.colourFlag = ((mode >> 4) & 15) == 0 ? 1 : 0;
    s.selector = mode & 15;
    s.shiftStep = shiftStep;
    return s;
}

int trialCount(int shiftStep) {
    if (shiftStep < 1) return 0;
    const int perAxis = shiftStep >= 8 ? 1 : (8 + shiftStep - 1) / shiftStep;
    return perAxis * perAxis;
}

bool StreamBuffer::allocate(int64_t bytes) {
    release();
    if (bytes < 0 || bytes > INT32_MAX) return false;
    // A zero-byte request still yields a block, so that "no room" stays the
    // only reason for a null result.
    data_ = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(std::max<int64_t>(bytes, 1))));
    if (data_ == nullptr) return false;
    capacity_ = static_cast<int>(bytes);
    return true;
}

int averageShiftedTrials(const SampleBuffer& in, const TrialSettings& settings, AveragingPlanes& planes,
                         StreamBuffer& stream) {
    const int64_t streamBytes = canvasBytes(in.width, in.height);
    prepare(in, settings, planes);
    if (!stream.allocate(streamBytes)) return 0;
    return runTrials(planes, stream, settings);
}

float averageScale(int count, bool is16) {
    return static_cast<float>((is16 ? 128.0 : 1.0) / static_cast<double>(count));
}

void writeAverage(const ImgPlane16s3& sums, int count, const SampleBuffer& out) {
    const float s = averageScale(count, out.is16 != 0);
    storeSamples(sums, out, [s](int16_t sum) { return static_cast<float>(sum) * s; });
}

void roundAverage(ImgPlane16s3& sums, int count, bool is16) {
    const float s = averageScale(count, is16);
    for (int y = 0; y < sums.height && sums.data != nullptr; ++y) {
        int16_t* row = sums.row(y);
        for (int i = 0; i < 3 * sums.width; ++i) row[i] = prim::toInt16(static_cast<float>(row[i]) * s);
    }
}

void writeWhole(const ImgPlane16s3& values, const SampleBuffer& out) {
    storeSamples(values, out, [](int16_t v) { return static_cast<float>(v); });
}
