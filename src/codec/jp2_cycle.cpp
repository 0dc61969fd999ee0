// JPEG 2000 encode-decode cycle over the imaging kit (see jp2_cycle.h).
#include "codec/jp2_cycle.h"

#include <cstring>

namespace {

const uint8_t* canvasRow(const uint8_t* canvas, int rowStep, int i) {
    return canvas + static_cast<std::ptrdiff_t>(rowStep) * i;
}

// Hands the decoded rows on: stored row i of the decoded container is canvas
// row i, with as many pixels as both rows hold. Rows the container does not
// have are not handed on.
void deliverRows(const CxImage& decoded, int width, int height, const RowSink& sink) {
    if (!decoded.hasPixels()) return;
    const int pixels = width < decoded.width() ? width : decoded.width();
    for (int i = 0; i < height; ++i) {
        const uint8_t* row = decoded.GetBits(i);
        if (row == nullptr) break;
        if (!sink.take(sink.context, i, 1, row, decoded.rowBytes(), pixels)) break;
    }
}

}  // namespace

void jp2LoadCanvas(CxImage& container, const uint8_t* canvas, int rowStep, int width, int height) {
    if (canvas == nullptr || width <= 0 || static_cast<int64_t>(rowStep) < 3 * static_cast<int64_t>(width)) return;
    if (container.Create(width, height, 24, 0) == nullptr) return;
    // The container's stored row 0 is its picture's bottom row and it keeps
    // pixels as blue, green, red: copied byte for byte, the canvas lies in it
    // upside down with red and blue exchanged.
    const std::size_t pixelBytes = 3 * static_cast<std::size_t>(width);
    const std::size_t padBytes = static_cast<std::size_t>(container.rowBytes()) - pixelBytes;
    for (int i = 0; i < height; ++i) {
        uint8_t* stored = container.GetBits(i);
        std::memcpy(stored, canvasRow(canvas, rowStep, i), pixelBytes);
        std::memset(stored + pixelBytes, 0, padBytes);
    }
}

void jp2EncodeContainer(CxImage& container, CxMemFile& file) {
    CxImageJAS codec;
    codec.Ghost(&container);
    if (!codec.Encode(&file, kCxFormatJp2)) container.setLastError(codec.lastError());
}

int jp2RoundTripRows(const uint8_t* canvas, int rowStep, int width, int height, int quality, const RowSink& sink) {
    CxImage source;
    jp2LoadCanvas(source, canvas, rowStep, width, height);
    source.setQuality(static_cast<uint8_t>(quality & 0xFF));
    CxMemFile file;
    file.Open();
    jp2EncodeContainer(source, file);

    CxImage decoded;
    const bool hasFile = file.GetBuffer() != nullptr && file.Size() <= static_cast<std::size_t>(INT32_MAX);
    decoded.Decode(file.GetBuffer(), hasFile ? static_cast<int32_t>(file.Size()) : -1, kCxFormatJp2);
    deliverRows(decoded, width, height, sink);
    return 1;
}
