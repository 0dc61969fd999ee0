// The trials of one offset row (see trial_rows.h).
#include "dejpeg/trial_rows.h"

#include <algorithm>
#include <cstddef>

#include "codec/jp2_cycle.h"
#include "codec/jpeg_cycle.h"

namespace {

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
const uint8_t* placedRow(const AveragingPlanes& p, int y) { return p.padded.at(kPadding, kPadding + y); }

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
// it, the placed row of every trial that failed before it. Decoding stops
// with the batch that holds the window's last row: a batch ends at a multiple
// of 16 canvas rows or at the canvas's last row, so up to 15 rows below the
// window are decoded (and not added); the rows below that batch are not.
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

}  // namespace

void runJpegTrialRow(AveragingPlanes& p, const StreamBuffer& stream, const TrialSettings& s, int dy) {
    JpegGroup group{p, stream, s, dy};
    for (int dx = -4; dx < 4; dx += s.shiftStep) addTrial(group, dx);
    runGroup(group);
}

void runJp2TrialRow(AveragingPlanes& p, const TrialSettings& s, int dy) {
    for (int dx = -4; dx < 4; dx += s.shiftStep) runJp2Trial(p, dx, dy, s.quality);
}
