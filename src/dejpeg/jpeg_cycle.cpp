// JPEG encode-decode cycle over the JPEG kit (see jpeg_cycle.h).
#include "dejpeg/jpeg_cycle.h"

#include "dejpeg/jpeg_kit.h"

namespace {

int subsamplingFor(int selector) {
    if (selector == 0) return kIjlSub111;
    if (selector == 1) return kIjlSub422;
    return kIjlSub411;
}

// The image side of the record: the canvas as interleaved R, G, B rows.
void setImage(IjlProperties* p, uint8_t* canvas, int rowStep, int width, int height) {
    p->imagePixels = canvas;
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

}  // namespace

int jpegRoundTrip(uint8_t* canvas, int rowStep, int width, int height, uint8_t* buffer, int capacity,
                  int colourFlag, int selector, int quality) {
    // 3 x width below overflows only for widths the kit refuses anyway.
    if (width < 0 || width > 65535) return 0;
    const int coding = colourFlag != 0 ? kIjlColourYcbcr : kIjlColourRgb;
    IjlProperties props;
    if (ijlInit(&props) != kIjlOk) return 0;
    setImage(&props, canvas, rowStep, width, height);
    setBuffer(&props, buffer, capacity);
    props.jpegWidth = width;
    props.jpegHeight = height;
    props.jpegChannels = 3;
    props.jpegColour = coding;
    props.jpegSubsampling = subsamplingFor(selector);
    props.quality = quality;
    if (ijlWrite(&props, kIjlEncodeToBuffer) != kIjlOk) {
        ijlFree(&props);
        return 0;
    }
    ijlFree(&props);

    if (ijlInit(&props) != kIjlOk) return 0;
    setBuffer(&props, buffer, capacity);
    if (ijlRead(&props, kIjlReadBufferParams) != kIjlOk) {
        ijlFree(&props);
        return 0;
    }
    props.jpegColour = coding;  // whatever the parameter read concluded
    setImage(&props, canvas, rowStep, width, height);
    if (ijlRead(&props, kIjlDecodeFromBuffer) != kIjlOk) {
        ijlFree(&props);
        return 0;
    }
    ijlFree(&props);
    return 1;
}
