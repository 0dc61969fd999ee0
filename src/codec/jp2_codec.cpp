// Imaging kit: the JPEG 2000 codec view on OpenJPEG, over memory streams of
// our own (see image_kit.h).
//
// Encoder settings: JP2 file format, three 8-bit unsigned components in sRGB,
// reversible 5/3 wavelet with the reversible colour transform, 64x64 code
// blocks, one quality layer, LRCP progression, no tiling, and six resolution
// levels, fewer when the image is too small for them (OpenJPEG needs
// 2^(levels - 1) <= the smaller side, and clamps nothing itself). The option
// string "rate=%.3f" gives the coded size as a fraction of the raw size;
// OpenJPEG takes its inverse as a compression ratio, and a rate of 1 or more
// sets no size limit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openjpeg.h>

#include "codec/image_kit.h"

namespace {

constexpr int kMaxResolutions = 6;
constexpr int kCodeBlockSize = 64;
constexpr OPJ_SIZE_T kStreamChunk = 65536;
constexpr OPJ_UINT32 kMaxComponents = 64;

// ---------------------------------------------------------------- messages

void silentMessage(const char*, void*) {}

void silence(opj_codec_t* codec) {
    opj_set_info_handler(codec, silentMessage, nullptr);
    opj_set_warning_handler(codec, silentMessage, nullptr);
    opj_set_error_handler(codec, silentMessage, nullptr);
}

// ---------------------------------------------------------------- memory stream

CxMemFile* fileOf(void* user) { return static_cast<CxMemFile*>(user); }

OPJ_SIZE_T streamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    std::size_t n = fileOf(user)->Read(buffer, count);
    return n == 0 ? static_cast<OPJ_SIZE_T>(-1) : n;  // -1: end of the file
}

OPJ_SIZE_T streamWrite(void* buffer, OPJ_SIZE_T count, void* user) {
    std::size_t n = fileOf(user)->Write(buffer, count);
    return n == count ? n : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T streamSkip(OPJ_OFF_T count, void* user) {
    CxMemFile* f = fileOf(user);
    int64_t target = f->Tell() + count;
    if (target < 0 || !f->Seek(target)) return -1;
    return count;
}

OPJ_BOOL streamSeek(OPJ_OFF_T position, void* user) { return fileOf(user)->Seek(position) ? OPJ_TRUE : OPJ_FALSE; }

// A stream over the file; the file outlives the stream and is not freed by it.
opj_stream_t* openStream(CxMemFile* file, bool input) {
    opj_stream_t* s = opj_stream_create(kStreamChunk, input ? OPJ_TRUE : OPJ_FALSE);
    if (s == nullptr) return nullptr;
    opj_stream_set_user_data(s, file, nullptr);
    if (input) {
        opj_stream_set_user_data_length(s, file->Size());
        opj_stream_set_read_function(s, streamRead);
    } else {
        opj_stream_set_write_function(s, streamWrite);
    }
    opj_stream_set_skip_function(s, streamSkip);
    opj_stream_set_seek_function(s, streamSeek);
    return s;
}

// Everything one encoding or decoding holds, released newest first.
struct OpjSession {
    opj_image_t* image = nullptr;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    ~OpjSession() {
        if (stream != nullptr) opj_stream_destroy(stream);
        if (codec != nullptr) opj_destroy_codec(codec);
        if (image != nullptr) opj_image_destroy(image);
    }
};

// ---------------------------------------------------------------- encoding

// The rate from the option string the quality byte gives: the byte as an
// integer times the single-precision 0.01, printed with three decimals.
double rateFromQuality(uint8_t quality) {
    char options[32];
    std::snprintf(options, sizeof(options), "rate=%.3f", static_cast<double>(static_cast<float>(quality) * 0.01f));
    return std::strtod(options + 5, nullptr);
}

// OpenJPEG's compression ratio for a rate; a ratio of 0 sets no limit.
// A rate of 0 asks for no coded data at all. OpenJPEG cannot be told that
// directly: a ratio near the float limit overflows its budget arithmetic,
// which it then takes for no limit at all. A ratio of 1e30 gives a budget
// below one byte for any image, so it writes the smallest file it can make
// (for most sizes headers and empty code blocks, which decode to mid-grey).
constexpr float kNoDataRatio = 1.0e30f;

float ratioForRate(double rate) {
    if (rate >= 1.0) return 0.0f;
    if (rate <= 0.0) return kNoDataRatio;
    return static_cast<float>(1.0 / rate);
}

int resolutionsFor(int width, int height) {
    const int side = width < height ? width : height;
    int levels = 1;
    while (levels < kMaxResolutions && (side >> levels) > 0) ++levels;
    return levels;
}

// The three-component image: component 0 from each stored pixel's third
// byte, 1 from its second, 2 from its first; stored row y as image row
// height - 1 - y.
opj_image_t* imageFromContainer(const CxImage& src) {
    const int w = src.width();
    const int h = src.height();
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof(parms));
    for (opj_image_cmptparm_t& p : parms) {
        p.dx = 1;
        p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(w);
        p.h = static_cast<OPJ_UINT32>(h);
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    if (image == nullptr) return nullptr;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(w);
    image->y1 = static_cast<OPJ_UINT32>(h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src.GetBits(y);
        const std::size_t base = static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) image->comps[c].data[base + x] = row[3 * x + 2 - c];
        }
    }
    return image;
}

void setEncoderParameters(opj_cparameters_t* p, const CxImage& src) {
    opj_set_default_encoder_parameters(p);
    p->tcp_numlayers = 1;
    p->tcp_rates[0] = ratioForRate(rateFromQuality(src.quality()));
    p->cp_disto_alloc = 1;
    p->irreversible = 0;
    p->numresolution = resolutionsFor(src.width(), src.height());
    p->cblockw_init = kCodeBlockSize;
    p->cblockh_init = kCodeBlockSize;
    p->prog_order = OPJ_LRCP;
    p->tcp_mct = 1;
}

// ---------------------------------------------------------------- decoding

// Codec for the file's first bytes: a JP2 signature box or a bare codestream.
bool detectFormat(const CxMemFile& file, OPJ_CODEC_FORMAT* format) {
    static const uint8_t kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    const uint8_t* b = file.GetBuffer();
    if (b == nullptr) return false;
    if (file.Size() >= sizeof(kJp2Signature) && std::memcmp(b, kJp2Signature, sizeof(kJp2Signature)) == 0) {
        *format = OPJ_CODEC_JP2;
        return true;
    }
    if (file.Size() >= sizeof(kCodestream) && std::memcmp(b, kCodestream, sizeof(kCodestream)) == 0) {
        *format = OPJ_CODEC_J2K;
        return true;
    }
    return false;
}

// Three components of one size and precision, each with its samples.
bool isColourTriple(const opj_image_t* image) {
    if (image->numcomps != 3) return false;
    const opj_image_comp_t* c = image->comps;
    for (int i = 0; i < 3; ++i) {
        if (c[i].data == nullptr || c[i].w != c[0].w || c[i].h != c[0].h || c[i].prec != c[0].prec) return false;
    }
    return c[0].w > 0 && c[0].h > 0 && c[0].w <= INT32_MAX && c[0].h <= INT32_MAX;
}

// Decoded image row j, pixel x, goes to stored row height - 1 - j as the
// bytes (component 2, component 1, component 0), each the sample's low 8 bits.
void storeDecoded(const opj_image_t* image, CxImage& dst) {
    const int w = dst.width();
    const int h = dst.height();
    for (int j = 0; j < h; ++j) {
        uint8_t* row = dst.GetBits(h - 1 - j);
        const std::size_t base = static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) row[3 * x + 2 - c] = static_cast<uint8_t>(image->comps[c].data[base + x]);
        }
    }
}

}  // namespace

bool CxImageJAS::Encode(CxMemFile* file, int format) {
    if (file == nullptr) {
        setLastError("null file handler");
        return false;
    }
    if (!hasPixels()) {
        setLastError("null image!!!");
        return false;
    }
    if (format != kCxFormatJp2) {
        setLastError("error: unsupported format");
        return false;
    }
    OpjSession s;
    s.codec = opj_create_compress(OPJ_CODEC_JP2);
    if (s.codec == nullptr) {
        setLastError("cannot initialize jasper");
        return false;
    }
    silence(s.codec);
    s.stream = openStream(file, false);
    if (s.stream == nullptr) {
        setLastError("error : can't allocate memory");
        return false;
    }
    s.image = imageFromContainer(*this);
    if (s.image == nullptr) {
        setLastError("error : jas_image_create");
        return false;
    }
    opj_cparameters_t parameters;
    setEncoderParameters(&parameters, *this);
    if (!opj_setup_encoder(s.codec, &parameters, s.image) || !opj_start_compress(s.codec, s.image, s.stream) ||
        !opj_encode(s.codec, s.stream) || !opj_end_compress(s.codec, s.stream)) {
        setLastError("error: cannot encode image\n");
        return false;
    }
    return true;
}

bool CxImageJAS::Decode(CxMemFile* file, int format) {
    Destroy();
    OPJ_CODEC_FORMAT codecFormat = OPJ_CODEC_UNKNOWN;
    if (file == nullptr || format != kCxFormatJp2 || !detectFormat(*file, &codecFormat)) {
        setLastError("error: cannot load image data");
        return false;
    }
    OpjSession s;
    s.codec = opj_create_decompress(codecFormat);
    if (s.codec == nullptr) {
        setLastError("cannot initialize jasper");
        return false;
    }
    silence(s.codec);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    file->Seek(0);
    s.stream = openStream(file, true);
    if (s.stream == nullptr || !opj_setup_decoder(s.codec, &parameters) ||
        !opj_read_header(s.stream, s.codec, &s.image) || !opj_decode(s.codec, s.stream, s.image) ||
        !opj_end_decompress(s.codec, s.stream)) {
        setLastError("error: cannot load image data");
        return false;
    }
    if (s.image->numcomps > kMaxComponents) {
        setLastError("error: too much components");
        return false;
    }
    if (!isColourTriple(s.image)) {
        setLastError("error: only three-component images are decoded");
        return false;
    }
    const OPJ_UINT32 precision = s.image->comps[0].prec;
    if (precision != 1 && precision != 4 && precision != 8) {
        setLastError("cannot convert to sRGB");
        return false;
    }
    if (Create(static_cast<int>(s.image->comps[0].w), static_cast<int>(s.image->comps[0].h), 24, 0) == nullptr) {
        setLastError("Can't allocate memory");
        return false;
    }
    storeDecoded(s.image, *this);
    return true;
}

bool CxImage::Decode(const uint8_t* buffer, int32_t size, int imageType) {
    Destroy();
    if (buffer == nullptr || size <= 0) {
        setLastError("error: cannot load image data");
        return false;
    }
    CxMemFile file(buffer, static_cast<std::size_t>(size));
    CxImageJAS codec;
    if (!codec.Decode(&file, imageType)) {
        setLastError(codec.lastError());
        return false;
    }
    takePixels(codec);
    return true;
}
