// Imaging kit: a 24-bit image container, a growable in-memory file and a
// JPEG 2000 codec view, built on OpenJPEG.
//
// CxImage:    a 24-bit device-independent bitmap: rows of 3 x width bytes
//             rounded up to a multiple of 4, stored bottom-up (stored row 0 is
//             the picture's bottom row), each pixel as blue, green, red; with a
//             quality byte (default 90) and a last-error text.
// CxMemFile:  a byte buffer with a size and a read/write position that grows
//             as it is written (or a read-only view of a caller's bytes).
// CxImageJAS: the JPEG 2000 codec. For encoding it is a ghost of a container
//             (shares its pixels, owns nothing); decoding fills its own pixels.
//             The coded image has three 8-bit unsigned components in sRGB
//             taken as (third, second, first) byte of each stored pixel, with
//             stored row y as image row height - 1 - y; decoding undoes both.
//
// Nothing here throws or prints: failures come back as false or a null
// pointer, with the reason in the last-error text.
#pragma once

#include <cstddef>
#include <cstdint>

// Format number of the JP2 file format.
constexpr int kCxFormatJp2 = 11;

class CxImage {
public:
    CxImage();
    virtual ~CxImage();
    CxImage(const CxImage&) = delete;
    CxImage& operator=(const CxImage&) = delete;

    // Resets to an empty container with the kit's defaults (frees nothing).
    void Startup();
    // Allocates an uninitialised 24-bit pixel block of width x height (bits
    // per pixel 24 and image type 0 only); returns it, or null when it cannot.
    uint8_t* Create(int width, int height, int bitsPerPixel, int imageType);
    // Frees the pixel block (a ghost frees nothing) and empties the container.
    void Destroy();
    // Makes this container a view of another's pixels, header and quality.
    void Ghost(const CxImage* source);
    // Decodes a file held in memory (size -1: no file) into this container.
    bool Decode(const uint8_t* buffer, int32_t size, int imageType);

    // Address of stored row `row`; null without pixels or past the last row.
    uint8_t* GetBits(int row = 0) const;
    bool hasPixels() const { return pixels_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }  // 3 x width rounded up to 4

    uint8_t quality() const { return quality_; }
    void setQuality(uint8_t q) { quality_ = q; }
    const char* lastError() const { return lastError_; }
    void setLastError(const char* text);

protected:
    // Takes the pixels of another container, which is left empty.
    void takePixels(CxImage& from);

private:
    uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int rowBytes_ = 0;
    bool ghost_ = false;
    uint8_t quality_ = 90;
    char lastError_[256] = {};
};

class CxMemFile {
public:
    CxMemFile() = default;
    // A read-only view of the caller's bytes.
    CxMemFile(const uint8_t* bytes, std::size_t size);
    ~CxMemFile();
    CxMemFile(const CxMemFile&) = delete;
    CxMemFile& operator=(const CxMemFile&) = delete;

    // Starts an empty growable buffer (after closing what was open).
    void Open();
    // Frees an owned buffer and empties the file.
    void Close();
    // Writes at the position, growing the buffer (a gap left by a seek past
    // the end reads as zeros); returns the bytes written, 0 when it cannot.
    std::size_t Write(const void* bytes, std::size_t count);
    // Reads from the position; returns the bytes read.
    std::size_t Read(void* bytes, std::size_t count);
    // Moves the position; false for a negative position or, in a read-only
    // view, a position past the end.
    bool Seek(int64_t position);
    int64_t Tell() const { return static_cast<int64_t>(pos_); }
    std::size_t Size() const { return size_; }
    const uint8_t* GetBuffer() const;

private:
    bool reserve(std::size_t needed);

    uint8_t* data_ = nullptr;
    const uint8_t* view_ = nullptr;  // read-only bytes of a view
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;
    bool readOnly_ = false;
};

class CxImageJAS : public CxImage {
public:
    // Encodes the container's pixels as format kCxFormatJp2 at the rate
    // "rate=%.3f" formed from the quality byte; false on failure.
    bool Encode(CxMemFile* file, int format);
    // Decodes a JP2 file or JPEG 2000 codestream into this container.
    bool Decode(CxMemFile* file, int format);
};
