/*
 * Implements the shared Scale entry points and four Process strategies. Scale validates both
 * sizes, stores the buffers, dimensions and ratios in members, calls the subclass's Process and
 * then clears the buffer pointers, so Process works only when called from Scale. The vector
 * overload allocates a zeroed target before delegating. Each Process reads four-byte source pixels
 * and writes every byte of the target. The crop variant also rewrites inverseX and inverseY after
 * Scale has set them.
 */
#include "ImageScaler.h"

#include <cstring>

#include "ImageOps.h"

namespace Orvel {

bool ImageScaler::Scale(uint8_t* dst, uint32_t tw, uint32_t th, const uint8_t* src, uint32_t sw, uint32_t sh) {
    // Checking both sizes here keeps every division below away from zero.
    if (!dst || !src || !PictureSizeAcceptable(tw, th) || !PictureSizeAcceptable(sw, sh)) return false;
    target = dst;
    source = src;
    targetWidth = tw;
    targetHeight = th;
    sourceWidth = sw;
    sourceHeight = sh;
    ratioX = static_cast<float>(tw) / static_cast<float>(sw);
    ratioY = static_cast<float>(th) / static_cast<float>(sh);
    inverseX = static_cast<float>(sw) / static_cast<float>(tw);
    inverseY = static_cast<float>(sh) / static_cast<float>(th);
    // The ratios are set before Process runs, so a subclass may overwrite them.
    Process();
    // No pointer to the caller's buffers outlives the call.
    target = nullptr;
    source = nullptr;
    return true;
}

bool ImageScaler::Scale(std::vector<uint8_t>& dst, uint32_t tw, uint32_t th, const uint8_t* src, uint32_t sw,
                        uint32_t sh) {
    if (!src || !PictureSizeAcceptable(tw, th) || !PictureSizeAcceptable(sw, sh)) {
        dst.clear();
        return false;
    }
    // The picture limits cap this allocation at 64M pixels, which is 256 MiB.
    dst.assign(static_cast<size_t>(tw) * th * 4, 0);
    if (!Scale(dst.data(), tw, th, src, sw, sh)) {
        dst.clear();
        return false;
    }
    return true;
}

void ImageScaler_Simple::Process() {
    const uint32_t sw = sourceWidth, sh = sourceHeight, tw = targetWidth, th = targetHeight;
    // An exact doubling copies each source pixel into a 2 x 2 block with no rounding.
    if (tw == sw * 2 && th == sh * 2) {
        for (uint32_t y = 0; y < sh; ++y) {
            uint8_t* row0 = target + static_cast<size_t>(2 * y) * tw * 4;
            uint8_t* row1 = row0 + static_cast<size_t>(tw) * 4;
            const uint8_t* s = source + static_cast<size_t>(y) * sw * 4;
            for (uint32_t x = 0; x < sw; ++x, s += 4) {
                std::memcpy(row0 + 8 * x, s, 4);
                std::memcpy(row0 + 8 * x + 4, s, 4);
                std::memcpy(row1 + 8 * x, s, 4);
                std::memcpy(row1 + 8 * x + 4, s, 4);
            }
        }
        return;
    }
    std::vector<uint32_t> columns(tw);
    for (uint32_t x = 0; x < tw; ++x) {
        // Picks the rounded nearest source column once per target column. For sw = 3 and tw = 4
        // the columns are 0, 1, 2, 2.
        uint32_t sx = static_cast<uint32_t>(static_cast<double>(x) * sw / tw + 0.5);
        columns[x] = sx < sw ? sx : sw - 1;
    }
    for (uint32_t y = 0; y < th; ++y) {
        uint32_t sy = static_cast<uint32_t>(static_cast<double>(y) * sh / th + 0.5);
        if (sy >= sh) sy = sh - 1;
        const uint8_t* srow = source + static_cast<size_t>(sy) * sw * 4;
        uint8_t* trow = target + static_cast<size_t>(y) * tw * 4;
        for (uint32_t x = 0; x < tw; ++x) std::memcpy(trow + 4 * x, srow + 4 * columns[x], 4);
    }
}

namespace {

// Sample indices i-1 .. i+2 (clamped) and the Lagrange weights for one target
// position.
struct CubicTap {
    // The indices are clamped, so samples at the edges repeat at the borders.
    uint32_t index[4];
    float weight[4];
};

// For target position x, the source position is s = x * sourceSize / targetSize, split into a
// whole part i and a fraction t. The four taps are i-1 to i+2.
void MakeTaps(std::vector<CubicTap>& taps, uint32_t targetSize, uint32_t sourceSize) {
    taps.resize(targetSize);
    for (uint32_t x = 0; x < targetSize; ++x) {
        const double s = static_cast<double>(x) * sourceSize / targetSize;
        // s is never negative, so truncation gives the floor.
        const int64_t i = static_cast<int64_t>(s);
        const float t = static_cast<float>(s - static_cast<double>(i));
        const float t2 = t * t, t3 = t2 * t;
        CubicTap& tap = taps[x];
        for (int k = 0; k < 4; ++k) {
            int64_t p = i - 1 + k;
            if (p < 0) p = 0;
            if (p >= static_cast<int64_t>(sourceSize)) p = static_cast<int64_t>(sourceSize) - 1;
            tap.index[k] = static_cast<uint32_t>(p);
        }
        // The expansion of p1 + t(-p0/3 - p1/2 + p2 - p3/6) + t^2(p0/2 - p1 + p2/2)
        // + t^3(-p0/6 + p1/2 - p2/2 + p3/6) by sample.
        tap.weight[0] = -t / 3.0f + t2 / 2.0f - t3 / 6.0f;
        // The four weights sum to 1. At t = 0 only weight[1] is 1, so aligned samples copy
        // exactly. At t = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625.
        tap.weight[1] = 1.0f - t / 2.0f - t2 + t3 / 2.0f;
        tap.weight[2] = t + t2 / 2.0f - t3 / 2.0f;
        tap.weight[3] = -t / 6.0f + t3 / 6.0f;
    }
}

uint8_t ToByte(float v) {
    // Negative weights can push results outside 0..255, so values are clamped into that range.
    int i = static_cast<int>(v);  // truncation, as the resampler always did
    if (i < 0) i = 0;
    if (i > 255) i = 255;
    return static_cast<uint8_t>(i);
}

}  // namespace

void ImageScaler_BoxAvg::Process() {
    const uint32_t sw = sourceWidth, sh = sourceHeight, tw = targetWidth, th = targetHeight;
    std::vector<CubicTap> columnTaps, rowTaps;
    MakeTaps(columnTaps, tw, sw);
    MakeTaps(rowTaps, th, sh);

    // Rows are interpolated horizontally on demand; a target row needs four
    // consecutive source rows, so four cached rows suffice (indices mod 4).
    std::vector<float> cache[4];
    // -1 marks an empty slot, because no row index is negative.
    int64_t cachedRow[4] = {-1, -1, -1, -1};
    auto horizontal = [&](uint32_t sy) -> const float* {
        // A target row's taps are consecutive indices, with clamped duplicates being equal.
        // Distinct rows therefore never share a slot within one target row, and the pointers
        // collected below stay valid.
        const uint32_t slot = sy & 3;
        if (cachedRow[slot] != static_cast<int64_t>(sy)) {
            std::vector<float>& out = cache[slot];
            out.resize(static_cast<size_t>(tw) * 4);
            const uint8_t* srow = source + static_cast<size_t>(sy) * sw * 4;
            for (uint32_t x = 0; x < tw; ++x) {
                const CubicTap& tap = columnTaps[x];
                for (int c = 0; c < 4; ++c) {
                    float v = 0.0f;
                    for (int k = 0; k < 4; ++k) v += tap.weight[k] * srow[tap.index[k] * 4 + c];
                    out[x * 4 + c] = v;
                }
            }
            cachedRow[slot] = sy;
        }
        return cache[slot].data();
    };

    for (uint32_t y = 0; y < th; ++y) {
        const CubicTap& tap = rowTaps[y];
        const float* rows[4];
        // Source rows are requested in rising order, so each one is filtered horizontally at most
        // once.
        for (int k = 0; k < 4; ++k) rows[k] = horizontal(tap.index[k]);
        uint8_t* trow = target + static_cast<size_t>(y) * tw * 4;
        // Each channel of each pixel blends the four filtered rows using the vertical weights.
        for (uint32_t i = 0; i < tw * 4; ++i) {
            float v = 0.0f;
            for (int k = 0; k < 4; ++k) v += tap.weight[k] * rows[k][i];
            trow[i] = ToByte(v);
        }
    }
}

void ImageScaler_Crop::Process() {
    // n x m is the overlap of the two sizes: a larger source is cut, and a smaller one is padded
    // with zeros.
    const uint32_t n = targetWidth < sourceWidth ? targetWidth : sourceWidth;
    const uint32_t m = targetHeight < sourceHeight ? targetHeight : sourceHeight;
    std::memset(target, 0, static_cast<size_t>(targetWidth) * targetHeight * 4);
    for (uint32_t y = 0; y < m; ++y)
        std::memcpy(target + static_cast<size_t>(y) * targetWidth * 4,
                    source + static_cast<size_t>(y) * sourceWidth * 4, static_cast<size_t>(n) * 4);
    // The part of the target that holds the picture, up to the centre of its
    // last pixel, so filtering never reaches the padding.
    inverseX = (static_cast<float>(n) - 0.5f) / static_cast<float>(targetWidth);
    // A source 100 pixels wide in a 128-pixel target gives inverseX = 99.5 / 128, about 0.777.
    inverseY = (static_cast<float>(m) - 0.5f) / static_cast<float>(targetHeight);
}

void ImageScaler_Repeat::Process() {
    for (uint32_t y = 0; y < targetHeight; ++y) {
        // Tiles by taking positions modulo the source size. A source width of 3 into a target
        // width of 8 reads columns 0, 1, 2, 0, 1, 2, 0, 1.
        const uint8_t* srow = source + static_cast<size_t>(y % sourceHeight) * sourceWidth * 4;
        uint8_t* trow = target + static_cast<size_t>(y) * targetWidth * 4;
        for (uint32_t x = 0; x < targetWidth; ++x) std::memcpy(trow + 4 * x, srow + 4 * (x % sourceWidth), 4);
    }
}

}  // namespace Orvel
