/*
 * Turns an RGB picture into an 8-bit PCX file. Each pixel is counted in a 32768-entry histogram
 * keyed by the top five bits of red, green and blue, which also keeps the full 8-bit sums for
 * averaging. MedianCut groups the used keys into at most 256 boxes. Each box becomes a palette
 * entry holding the mean colour of its pixels, and a lookup table maps every used key to its box.
 * EncodePcx then writes the 128-byte header, the rows as palette indices, and the trailing
 * palette.
 */
#include "PcxWriter.h"

#include <algorithm>
#include <cstring>

namespace FreeData {

namespace {

// Holds the pixel count of one 15-bit key and the full 8-bit channel sums, from which the palette
// mean is taken.
struct Bin {
    uint32_t count = 0;
    uint64_t r = 0, g = 0, b = 0;
};

struct Box {
    std::vector<int> bins;  // 15-bit colour indices with a count
    uint64_t weight = 0;
};

// Axis 0 reads bits 10 to 14 (red), axis 1 bits 5 to 9 (green) and axis 2 bits 0 to 4 (blue),
// matching the key built in EncodePcx. Each result is 0 to 31.
int Channel(int index, int axis) { return (index >> (10 - 5 * axis)) & 31; }

// Splits boxes along their widest channel at the weighted median until there
// are enough colours.
std::vector<Box> MedianCut(const std::vector<Bin>& hist, size_t colours) {
    // All used keys start in one box. An empty picture leaves that box without bins, and no split
    // happens.
    std::vector<Box> boxes(1);
    for (int i = 0; i < 32768; ++i)
        if (hist[i].count) {
            boxes[0].bins.push_back(i);
            boxes[0].weight += hist[i].count;
        }
    while (boxes.size() < colours) {
        int best = -1, bestAxis = 0;
        uint64_t bestScore = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            const Box& box = boxes[k];
            if (box.bins.size() < 2) continue;
            for (int axis = 0; axis < 3; ++axis) {
                int lo = 31, hi = 0;
                for (int i : box.bins) {
                    lo = std::min(lo, Channel(i, axis));
                    hi = std::max(hi, Channel(i, axis));
                }
                // The spread is weighted by pixel count plus 64, so a wide box with few pixels can
                // still win. For example, range 4 at weight 1 scores 260, and range 2 at weight
                // 100 scores 328. Boxes with one key or with no spread are never chosen.
                uint64_t score = static_cast<uint64_t>(hi - lo) * (box.weight + 64);
                if (hi > lo && score > bestScore) {
                    bestScore = score;
                    best = static_cast<int>(k);
                    bestAxis = axis;
                }
            }
        }
        // When no box can be split, fewer than the requested colours are returned.
        if (best < 0) break;
        Box& box = boxes[best];
        // Ties on the chosen axis are broken by the full key, so the order, and with it the
        // palette, is the same on every run.
        std::sort(box.bins.begin(), box.bins.end(), [&](int a, int b) {
            int ca = Channel(a, bestAxis), cb = Channel(b, bestAxis);
            return ca != cb ? ca < cb : a < b;
        });
        // Walks the sorted bins until half the weight is reached, but stops one short of the end,
        // so both halves keep at least one key. Counts 1, 1 and 10 (weight 12, half 6) give cut 2,
        // splitting into {1, 1} and {10}.
        uint64_t half = box.weight / 2, acc = 0;
        size_t cut = 1;
        for (size_t i = 0; i + 1 < box.bins.size(); ++i) {
            acc += hist[box.bins[i]].count;
            cut = i + 1;
            if (acc >= half) break;
        }
        // Weights are recounted from the histogram for both halves. The new box goes to the end
        // and may be split again later.
        Box other;
        other.bins.assign(box.bins.begin() + cut, box.bins.end());
        box.bins.resize(cut);
        box.weight = 0;
        for (int i : box.bins) box.weight += hist[i].count;
        for (int i : other.bins) other.weight += hist[i].count;
        boxes.push_back(other);
    }
    return boxes;
}

// Writes the value little-endian, as the PCX header fields are stored.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> EncodePcx(const RgbImage& image, bool runLength) {
    const int w = image.width, h = image.height;
    std::vector<Bin> hist(32768);
    // Keeps the top five bits of each channel, so colours that differ only in their low three bits
    // share a key and a palette entry.
    auto key = [](const uint8_t* p) { return ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3); };
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* p = &image.rgb[static_cast<size_t>(i) * 3];
        Bin& bin = hist[key(p)];
        ++bin.count;
        bin.r += p[0];
        bin.g += p[1];
        bin.b += p[2];
    }
    std::vector<Box> boxes = MedianCut(hist, 256);
    uint8_t palette[768];
    std::memset(palette, 0, sizeof palette);
    // -1 marks keys that no pixel used. Every used key gets its box index, so a pixel never reads
    // -1.
    std::vector<int16_t> lookup(32768, -1);
    for (size_t k = 0; k < boxes.size(); ++k) {
        uint64_t n = 0, r = 0, g = 0, b = 0;
        for (int i : boxes[k].bins) {
            n += hist[i].count;
            r += hist[i].r;
            g += hist[i].g;
            b += hist[i].b;
            lookup[i] = static_cast<int16_t>(k);
        }
        // Boxes hold only keys with pixels, so n is nonzero here. Palette entries beyond the box
        // count stay black.
        if (n) {
            palette[k * 3] = static_cast<uint8_t>(r / n);
            palette[k * 3 + 1] = static_cast<uint8_t>(g / n);
            palette[k * 3 + 2] = static_cast<uint8_t>(b / n);
        }
    }

    // Rows are padded to an even length, so width 5 gives 6 bytes and width 6 stays 6. The pad
    // byte stays 0 because row is never written beyond the width.
    const int bytesPerLine = (w + 1) & ~1;
    // Header fields follow the PCX format: manufacturer 10, version 5, the encoding flag, 8 bits
    // per pixel, a window from 0,0 to width-1,height-1, 72 dpi, one plane at offset 65, bytes per
    // line at 66 and palette type 1 at 68. The rest stays zero.
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = runLength ? 1 : 0;
    out[3] = 8;
    Put16(out, 4, 0);
    Put16(out, 6, 0);
    Put16(out, 8, static_cast<uint32_t>(w - 1));
    Put16(out, 10, static_cast<uint32_t>(h - 1));
    Put16(out, 12, 72);
    Put16(out, 14, 72);
    out[65] = 1;
    Put16(out, 66, static_cast<uint32_t>(bytesPerLine));
    Put16(out, 68, 1);

    std::vector<uint8_t> row(bytesPerLine, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[x] = static_cast<uint8_t>(lookup[key(&image.rgb[(static_cast<size_t>(y) * w + x) * 3])]);
        if (!runLength) {
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        int x = 0;
        // A run covers at most 63 equal bytes, so 192 + run fits in one byte, and it never crosses
        // into the next row. A single byte below 192 is stored as is. A single 200, however,
        // becomes 193 then 200, or the reader would take it as a count.
        while (x < bytesPerLine) {
            int run = 1;
            while (x + run < bytesPerLine && run < 63 && row[x + run] == row[x]) ++run;
            if (run > 1 || row[x] >= 192) out.push_back(static_cast<uint8_t>(192 + run));
            out.push_back(row[x]);
            x += run;
        }
    }
    // The 12 marker, followed by 768 bytes of red, green and blue, lets the reader find the
    // palette at the end of the file.
    out.push_back(12);
    out.insert(out.end(), palette, palette + 768);
    return out;
}

}  // namespace FreeData
