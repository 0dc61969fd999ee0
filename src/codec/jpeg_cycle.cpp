// JPEG encode-decode cycle in steps over the JPEG kit (see jpeg_cycle.h).
#include "codec/jpeg_cycle.h"

namespace {

int subsamplingFor(int selector) {
    if (selector == 0) return kIjlSub111;
    if (selector == 1) return kIjlSub422;
    return kIjlSub411;
}

// The image side of the record: interleaved R, G, B rows.
void setImage(IjlProperties* p, const uint8_t* pixels, int rowStep, int width, int height) {
    // The kit only reads the image pixels while encoding.
    p->imagePixels = const_cast<uint8_t*>(pixels);
    p->imageWidth = width;
    p->imageHeight = height;
    p->imagePadBytes = rowStep - 3 * width;
    p->imageChannels = 3;
    p->imageColour = kIjlColourRgb;
}

void setBuffer(IjlProperties* p, uint8_t* buffer, int capacity) {
    p->jpegFileName = nullptr;
    p->jpegBuffer = buffer;
    p->jpegBufferSize = capacity;
}

int codingFor(int colourFlag) { return colourFlag != 0 ? kIjlColourYcbcr : kIjlColourRgb; }

}  // namespace

JpegTrip::JpegTrip() : props_{} {}

JpegTrip::~JpegTrip() { ijlFree(&props_); }

void JpegTrip::release() { ijlFree(&props_); }

int JpegTrip::encode(const uint8_t* canvas, int rowStep, int width, int height, uint8_t* buffer, int capacity,
                     int colourFlag, int selector, int quality) {
    ijlFree(&props_);
    // 3 x width below overflows only for widths the kit refuses anyway.
    if (width < 0 || width > 65535) return kIjlInvalidArgument;
    if (int r = ijlInit(&props_); r != kIjlOk) return r;
    setImage(&props_, canvas, rowStep, width, height);
    setBuffer(&props_, buffer, capacity);
    props_.jpegWidth = width;
    props_.jpegHeight = height;
    props_.jpegChannels = 3;
    props_.jpegColour = codingFor(colourFlag);
    props_.jpegSubsampling = subsamplingFor(selector);
    props_.quality = quality;
    const int r = ijlWrite(&props_, kIjlEncodeToBuffer);
    const int length = props_.jpegBufferSize;
    ijlFree(&props_);
    return r == kIjlOk ? length : r;
}

bool JpegTrip::startDecoding(uint8_t* buffer, int capacity, int colourFlag, uint8_t* rows, int rowStep, int width,
                             int height, int batchRows) {
    ijlFree(&props_);
    if (ijlInit(&props_) != kIjlOk) return false;
    setBuffer(&props_, buffer, capacity);
    // The decoding's start reads the stream's header itself; the coding is
    // the one the stream was written with, whatever its markers say.
    props_.jpegColour = codingFor(colourFlag);
    setImage(&props_, rows, rowStep, width, height);
    props_.rowBatch = batchRows;
    if (ijlRead(&props_, kIjlDecodeStart) != kIjlOk) {
        ijlFree(&props_);
        return false;
    }
    return true;
}

bool JpegTrip::decodeRows() {
    if (ijlRead(&props_, kIjlDecodeNextRows) == kIjlOk) return true;
    const int decoded = props_.decodedRows;
    ijlFree(&props_);
    props_.decodedRows = decoded;
    return false;
}
