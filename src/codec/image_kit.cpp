// Imaging kit: the 24-bit container and the in-memory file (see image_kit.h).
#include "codec/image_kit.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- CxImage

CxImage::CxImage() { Startup(); }

CxImage::~CxImage() { Destroy(); }

void CxImage::Startup() {
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    rowBytes_ = 0;
    ghost_ = false;
    quality_ = 90;
    lastError_[0] = '\0';
}

// Destroy runs first, so the old block is freed even when the parameters are refused. Each row is
// 3 x width bytes rounded up to a multiple of 4: width 5 gives (120 + 31) / 32 x 4 = 16 bytes.
uint8_t* CxImage::Create(int width, int height, int bitsPerPixel, int imageType) {
    Destroy();
    if (width <= 0 || height <= 0 || bitsPerPixel != 24 || imageType != 0) {
        setLastError("CxImage::Create : wrong parameters");
        return nullptr;
    }
    const int64_t rowBytes = (24 * static_cast<int64_t>(width) + 31) / 32 * 4;
    const int64_t bytes = rowBytes * height;
    // The sizes are computed in 64 bits so that a too-large image is refused here instead of being
    // truncated into rowBytes_ or the malloc size.
    if (rowBytes > INT32_MAX || bytes > static_cast<int64_t>(SIZE_MAX / 2)) {
        setLastError("CxImage::Create : image too large");
        return nullptr;
    }
    pixels_ = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (pixels_ == nullptr) {
        setLastError("CxImage::Create can't allocate memory");
        return nullptr;
    }
    width_ = width;
    height_ = height;
    rowBytes_ = static_cast<int>(rowBytes);
    return pixels_;
}

// A ghost's pixels belong to another container, so only an owned block is freed. Clearing ghost_
// lets a later Create own its block; quality and the last error are kept.
void CxImage::Destroy() {
    if (!ghost_) std::free(pixels_);
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    rowBytes_ = 0;
    ghost_ = false;
}

void CxImage::Ghost(const CxImage* source) {
    Destroy();
    if (source == nullptr) return;
    pixels_ = source->pixels_;
    width_ = source->width_;
    height_ = source->height_;
    rowBytes_ = source->rowBytes_;
    quality_ = source->quality_;
    ghost_ = true;
}

uint8_t* CxImage::GetBits(int row) const {
    if (pixels_ == nullptr || row < 0 || row >= height_) return nullptr;
    return pixels_ + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes_);
}

void CxImage::setLastError(const char* text) {
    std::strncpy(lastError_, text, sizeof(lastError_) - 1);
    lastError_[sizeof(lastError_) - 1] = '\0';
}

void CxImage::takePixels(CxImage& from) {
    Destroy();
    pixels_ = from.pixels_;
    width_ = from.width_;
    height_ = from.height_;
    rowBytes_ = from.rowBytes_;
    ghost_ = from.ghost_;
    from.pixels_ = nullptr;
    from.Destroy();
}

// ---------------------------------------------------------------- CxMemFile

CxMemFile::CxMemFile(const uint8_t* bytes, std::size_t size)
    : view_(bytes), size_(bytes != nullptr ? size : 0), readOnly_(true) {}

CxMemFile::~CxMemFile() { Close(); }

void CxMemFile::Open() {
    Close();
    readOnly_ = false;
}

// view_ points at the caller's bytes and is only dropped, never freed.
void CxMemFile::Close() {
    std::free(data_);
    data_ = nullptr;
    view_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    pos_ = 0;
}

// Capacity starts at 4096 and doubles until it covers the need: for 10000 bytes, 4096 becomes
// 8192, then 16384. Only the first size_ bytes are copied; Write zeroes any gap up to the
// position.
bool CxMemFile::reserve(std::size_t needed) {
    if (needed <= capacity_) return true;
    std::size_t grown = capacity_ < 4096 ? 4096 : capacity_;
    while (grown < needed) {
        // Stops before doubling would overflow size_t.
        if (grown > SIZE_MAX / 2) return false;
        grown *= 2;
    }
    uint8_t* bigger = static_cast<uint8_t*>(std::malloc(grown));
    if (bigger == nullptr) return false;
    if (size_ > 0) std::memcpy(bigger, data_, size_);
    std::free(data_);
    data_ = bigger;
    capacity_ = grown;
    return true;
}

std::size_t CxMemFile::Write(const void* bytes, std::size_t count) {
    if (readOnly_ || count == 0 || count > SIZE_MAX - pos_) return 0;
    if (!reserve(pos_ + count)) return 0;
    // After a seek past the end, the bytes between the old size and the position are zeroed before
    // the new data goes in.
    if (pos_ > size_) std::memset(data_ + size_, 0, pos_ - size_);
    std::memcpy(data_ + pos_, bytes, count);
    pos_ += count;
    if (pos_ > size_) size_ = pos_;
    return count;
}

std::size_t CxMemFile::Read(void* bytes, std::size_t count) {
    // Near the end this returns fewer bytes than asked for, and 0 once the end is reached.
    if (pos_ >= size_) return 0;
    std::size_t n = size_ - pos_ < count ? size_ - pos_ : count;
    std::memcpy(bytes, GetBuffer() + pos_, n);
    pos_ += n;
    return n;
}

bool CxMemFile::Seek(int64_t position) {
    if (position < 0) return false;
    // Only a read-only view refuses a position past its end. A writable file accepts it and fills
    // the gap on the next Write.
    if (readOnly_ && static_cast<uint64_t>(position) > size_) return false;
    pos_ = static_cast<std::size_t>(position);
    return true;
}

const uint8_t* CxMemFile::GetBuffer() const { return readOnly_ ? view_ : data_; }
