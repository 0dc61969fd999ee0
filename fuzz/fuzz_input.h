// Argument choices drawn from a fuzzer input.
//
// In:  the fuzzer's bytes, read from the front one field at a time.
// Out: the arguments of one exported call. Each field starts with a selector
//      byte that picks either a notable value from a table (0, 1, the limits
//      around each filter support, NaN, infinities, the int range ends...) or,
//      for its top values, raw bytes taken as they are. The bytes after the
//      last field are the sample contents. An input that runs out reads as
//      zeros, and every table starts with a plain, cheap value, so short
//      inputs give ordinary calls.
// scripts/make-fuzz-corpus.py writes inputs in this layout; keep the two in
// step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // Bytes after the fields read so far.
    const uint8_t* rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
    size_t restSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

    // Sample-width flag: 0, 1, -1 or a raw value.
    int is16();
    // A width or height: 0..48, or one of 16 notable sizes (negative, the int
    // range ends, sides whose canvas passes the JPEG limit of 65500).
    int size();
    // A pixel step: one of 16 small steps (3, 4, padded, 0..2, negative), or
    // for the top selectors one of 4 far steps, which callers use only where
    // the step never multiplies a non-zero index.
    int pixelStep(bool allowFar);
    // A row stride for a row footprint of `footprint` samples: padded,
    // tight, negative, small and overlapping, zero, or far (only where
    // `allowFar`).
    int rowStride(int64_t footprint, bool allowFar);
    // JPEG quality: notable values including 0, 255, 256, 300 and negative,
    // or a raw int.
    int quality();
    // mode: a byte (selector and colour nibble), or a raw int.
    int mode();
    // shiftStep: mostly 2..100 and 8 or more, 1 in one case of 16, and 0,
    // negative and INT_MAX.
    int shiftStep();
    // useJpeg2000: 0 twice as often as 1, or a raw int.
    int codec();
    // Floats and doubles: notable values (0, -0, 1, gate limits and their
    // neighbours, NaN of both signs, infinities, the range ends, subnormals)
    // or raw bits.
    float real32();
    double real64();
    // chromaShiftX/Y: -9..9 or the int range ends and other far values.
    int shift();

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Small deterministic generator for guard bytes and the fill beyond the input.
class GuardRng {
public:
    explicit GuardRng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }

private:
    uint64_t s_;
};

// FNV-1a over the input: seeds the guard bytes, so a run is reproducible.
uint64_t inputHash(const uint8_t* data, size_t size);
