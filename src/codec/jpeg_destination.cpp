// Fixed-buffer JPEG destination with header arrangement (see the header).
#include "codec/jpeg_destination.h"

#include <cstring>

#include "codec/jpeg_error_trap.h"
#include "codec/jpeg_kit.h"

namespace {

constexpr uint8_t kMarkerSoi = 0xD8;
constexpr uint8_t kMarkerDht = 0xC4;
constexpr uint8_t kMarkerSos = 0xDA;

IjlDestination* destOf(j_compress_ptr cinfo) { return reinterpret_cast<IjlDestination*>(cinfo->dest); }

[[noreturn]] void failTooSmall(j_compress_ptr cinfo) {
    ijlTrapFail(reinterpret_cast<j_common_ptr>(cinfo), kIjlBufferTooSmall);
}

[[noreturn]] void failMalformed(j_compress_ptr cinfo) {
    ijlTrapFail(reinterpret_cast<j_common_ptr>(cinfo), kIjlCodecError);
}

// Appends bytes to the caller's buffer; a byte past the end fails the encoding.
void put(j_compress_ptr cinfo, const uint8_t* bytes, std::size_t count) {
    IjlDestination* d = destOf(cinfo);
    if (count > d->capacity - d->used) failTooSmall(cinfo);
    std::memcpy(d->out + d->used, bytes, count);
    d->used += count;
}

// One marker segment of the staged header: marker byte, start offset (at the
// 0xFF) and whole size including marker and length field.
struct Segment {
    uint8_t marker;
    std::size_t start;
    std::size_t size;
};

// Reads the segment at offset p of the staged bytes; false when it is not a
// complete marker segment.
bool readSegment(const uint8_t* s, std::size_t n, std::size_t p, Segment* seg) {
    if (p + 4 > n || s[p] != 0xFF) return false;
    std::size_t length = (static_cast<std::size_t>(s[p + 2]) << 8) | s[p + 3];
    if (length < 2 || p + 2 + length > n) return false;
    *seg = Segment{s[p + 1], p, 2 + length};
    return true;
}

// Offset just past the scan header, after checking that every segment up to
// it is complete. Fails the encoding when the staged bytes do not hold it.
std::size_t headerEnd(j_compress_ptr cinfo, const uint8_t* s, std::size_t n) {
    if (n < 2 || s[0] != 0xFF || s[1] != kMarkerSoi) failMalformed(cinfo);
    std::size_t p = 2;
    Segment seg{};
    while (readSegment(s, n, p, &seg)) {
        p += seg.size;
        if (seg.marker == kMarkerSos) return p;
    }
    failMalformed(cinfo);
}

// Writes the staged header in the stream's order, merging the Huffman table
// segments into one, then the staged bytes that follow the scan header.
void commitStage(j_compress_ptr cinfo, std::size_t staged) {
    IjlDestination* d = destOf(cinfo);
    const uint8_t* s = d->stage;
    const std::size_t end = headerEnd(cinfo, s, staged);

    put(cinfo, s, 2);  // SOI
    std::size_t tableBytes = 0;
    Segment seg{};
    // Application, comment and quantisation segments keep their order.
    for (std::size_t p = 2; p < end; p += seg.size) {
        readSegment(s, end, p, &seg);
        if (seg.marker == kMarkerDht) {
            tableBytes += seg.size - 4;
        } else if (seg.marker != kMarkerSos && (seg.marker & 0xF0) != 0xC0) {
            put(cinfo, s + seg.start, seg.size);
        }
    }
    // One Huffman segment with every table body in libjpeg's order.
    if (tableBytes > 0) {
        if (tableBytes + 2 > 0xFFFF) failMalformed(cinfo);
        const uint8_t head[4] = {0xFF, kMarkerDht, static_cast<uint8_t>((tableBytes + 2) >> 8),
                                 static_cast<uint8_t>((tableBytes + 2) & 0xFF)};
        put(cinfo, head, 4);
        for (std::size_t p = 2; p < end; p += seg.size) {
            readSegment(s, end, p, &seg);
            if (seg.marker == kMarkerDht) put(cinfo, s + seg.start + 4, seg.size - 4);
        }
    }
    // Frame header (SOFn; 0xC4 is DHT, handled above), then the scan header.
    for (std::size_t p = 2; p < end; p += seg.size) {
        readSegment(s, end, p, &seg);
        if (seg.marker != kMarkerDht && (seg.marker & 0xF0) == 0xC0) put(cinfo, s + seg.start, seg.size);
    }
    for (std::size_t p = 2; p < end; p += seg.size) {
        readSegment(s, end, p, &seg);
        if (seg.marker == kMarkerSos) put(cinfo, s + seg.start, seg.size);
    }
    put(cinfo, s + end, staged - end);
    d->headerDone = true;
}

// Hands libjpeg the rest of the caller's buffer, or the spill byte when the
// buffer is exactly full.
void pointAtBuffer(IjlDestination* d) {
    if (d->used < d->capacity) {
        d->pub.next_output_byte = d->out + d->used;
        d->pub.free_in_buffer = d->capacity - d->used;
    } else {
        d->spilling = true;
        d->pub.next_output_byte = d->spill;
        d->pub.free_in_buffer = sizeof(d->spill);
    }
}

void initDestination(j_compress_ptr cinfo) {
    IjlDestination* d = destOf(cinfo);
    d->used = 0;
    d->headerDone = false;
    d->spilling = false;
    d->pub.next_output_byte = d->stage;
    d->pub.free_in_buffer = IjlDestination::kStageBytes;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    IjlDestination* d = destOf(cinfo);
    if (!d->headerDone) {
        commitStage(cinfo, IjlDestination::kStageBytes);
    } else if (!d->spilling) {
        d->used = d->capacity;  // the buffer is full; no byte has passed its end yet
    } else {
        failTooSmall(cinfo);  // a byte went past the end of the buffer
    }
    pointAtBuffer(d);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    IjlDestination* d = destOf(cinfo);
    if (!d->headerDone) {
        commitStage(cinfo, IjlDestination::kStageBytes - d->pub.free_in_buffer);
    } else if (d->spilling) {
        if (d->pub.free_in_buffer != sizeof(d->spill)) failTooSmall(cinfo);
    } else {
        d->used = d->capacity - d->pub.free_in_buffer;
    }
}

}  // namespace

void ijlAttachDestination(j_compress_ptr cinfo, IjlDestination* dest, uint8_t* out, std::size_t capacity) {
    dest->out = out;
    dest->capacity = capacity;
    dest->used = 0;
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = emptyOutputBuffer;
    dest->pub.term_destination = termDestination;
    cinfo->dest = &dest->pub;
}
