// The picture side of an animation set: the colour split into a base and a
// player-colour layer, the crop to the opaque pixels, and the header probe
// that the timing-only load counts frames with.
#include <cstring>

#include "Anim.h"
#include "Image.h"

namespace GAME {

namespace {

// A pixel painted in the earlier game's green team colour: green dominates and
// red equals blue, or blue is nearly absent and red low.
bool IsTeamColour(uint8_t r, uint8_t g, uint8_t b) { return r < g && (r == b || (b <= 16 && r <= 66)); }

// Copies the rectangle (x, y, w, h) out of a width-wide RGBA buffer, doubling
// each pixel in both directions when asked.
AnimPicture* MakePicture(const std::vector<uint8_t>& src, uint32_t width, uint32_t x0, uint32_t y0, uint32_t w,
                         uint32_t h, bool doubleSize) {
    AnimPicture* p = new AnimPicture;
    const uint32_t k = doubleSize ? 2 : 1;
    p->width = w * k;
    p->height = h * k;
    p->pixels.resize(static_cast<size_t>(p->width) * p->height * 4);
    for (uint32_t y = 0; y < p->height; ++y) {
        for (uint32_t x = 0; x < p->width; ++x) {
            const size_t s = (static_cast<size_t>(y0 + y / k) * width + (x0 + x / k)) * 4;
            const size_t d = (static_cast<size_t>(y) * p->width + x) * 4;
            std::memcpy(&p->pixels[d], &src[s], 4);
        }
    }
    return p;
}

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint32_t Be16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

bool JpegSize(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return false;
        const uint8_t marker = d[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
        const size_t length = Be16(d + i + 2);
        if (length < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > n) return false;
            h = Be16(d + i + 5);
            w = Be16(d + i + 7);
            return true;
        }
        i += 2 + length;
    }
    return false;
}

}  // namespace

bool AnimLayer::Add(AnimPicture* picture) {
    if (!picture) return false;
    picture->AddRef();
    if (pictures.Add(picture)) return true;
    picture->Release();
    return false;
}

bool Anim::HeaderSize(const uint8_t* d, size_t n, int kind, uint32_t& w, uint32_t& h) {
    w = h = 0;
    if (!d) return false;
    switch (kind) {
        case ImageKindPng: {
            static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
            if (n < 24 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
            w = Be32(d + 16);
            h = Be32(d + 20);
            break;
        }
        case ImageKindPcx: {
            if (n < 128 || d[0] != 10) return false;
            const uint32_t xmin = Le16(d + 4), ymin = Le16(d + 6), xmax = Le16(d + 8), ymax = Le16(d + 10);
            if (xmax < xmin || ymax < ymin) return false;
            w = xmax - xmin + 1;
            h = ymax - ymin + 1;
            break;
        }
        case ImageKindJpeg:
            if (!JpegSize(d, n, w, h)) return false;
            break;
        default: return false;
    }
    return w > 0 && h > 0;
}

void Anim::SplitAndCrop(const RgbaImage& image, bool colourSplit, bool doubleSize, AnimLayers& out) {
    out = AnimLayers();
    const uint32_t w = image.width, h = image.height;
    out.fullWidth = w;
    out.fullHeight = h;
    const size_t count = static_cast<size_t>(w) * h;
    if (count == 0 || image.pixels.size() < count * 4) return;

    std::vector<uint8_t> base(image.pixels.begin(), image.pixels.begin() + count * 4);
    std::vector<uint8_t> colour(count * 4, 0);
    bool hadColour = false;
    uint32_t bright = 0;
    uint32_t left = w, top = h, right = 0, bottom = 0;
    bool anyOpaque = false;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &base[(static_cast<size_t>(y) * w + x) * 4];
            if (p[3] == 0) {
                std::memset(p, 0, 4);
                continue;
            }
            anyOpaque = true;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
            if (colourSplit && IsTeamColour(p[0], p[1], p[2])) {
                uint8_t* c = &colour[(static_cast<size_t>(y) * w + x) * 4];
                c[0] = c[1] = c[2] = p[1];
                c[3] = p[3];
                std::memset(p, 0, 4);
                hadColour = true;
            } else if (p[0] > 10 || p[1] > 10 || p[2] > 10) {
                ++bright;
            }
        }
    }

    // A picture with no opaque pixel has no box and stays whole. Row 1 counts
    // as the top: pictures of the earlier game leave their first row empty.
    uint32_t x0 = 0, y0 = 0, cw = w, ch = h;
    if (anyOpaque && (left > 0 || top > 1 || right < w - 1 || bottom < h - 1)) {
        out.cropped = true;
        out.cropX = x0 = left;
        out.cropY = y0 = top;
        cw = right - left + 1;
        ch = bottom - top + 1;
    }
    const bool useBase = !(hadColour && bright <= 10);
    if (useBase) {
        AnimPicture* p = MakePicture(base, w, x0, y0, cw, ch, doubleSize);
        out.base = p;
        p->Release();  // the smart pointer holds it now
    }
    if (hadColour) {
        AnimPicture* p = MakePicture(colour, w, x0, y0, cw, ch, doubleSize);
        out.colour = p;
        p->Release();
    }
}

}  // namespace GAME
