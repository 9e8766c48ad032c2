/*
 * Packs a byte block as groups of literals and back references, found through a 256-entry table of
 * recent positions, and unpacks such blocks. CompressBlock writes the header first and then emits
 * groups while the output stays short enough, restarting as a stored copy when it would not.
 * DecompressBlock reads the same header and tells the two payload forms apart only by comparing
 * the payload length with the declared size. Both sides share one reference format: six bits of
 * length minus three and ten bits of distance, spread over two bytes.
 */
#include "BlockCompression.h"

#include <cstring>

namespace Orvel {

namespace {

constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 66;       // (63 >> 0) + 3: six bits of length
constexpr uint32_t kMaxDistance = 1023;  // ten bits of distance
// A group (control byte and eight references) never adds more than this, so
// stopping before it keeps the payload shorter than the input.
constexpr size_t kGroupMax = 17;

// Folds three bytes into 0..255 to index the position table; different triples may collide, so a
// match is confirmed with memcmp before it is used.
inline uint32_t Hash3(const uint8_t* p) {
    return ((static_cast<uint32_t>(p[0]) + 13u) ^ (static_cast<uint32_t>(p[1]) - 13u) ^ p[2]) & 0xFFu;
}

// Discards whatever out held, so later writes append after the header.
void WriteHeader(uint32_t n, std::vector<uint8_t>& out) {
    out.assign(kBlockHeaderSize, 0);
    out[3] = static_cast<uint8_t>(n);
    out[4] = static_cast<uint8_t>(n >> 8);
    out[5] = static_cast<uint8_t>(n >> 16);
    out[6] = static_cast<uint8_t>(n >> 24);
}

void StoreUnchanged(const uint8_t* data, uint32_t n, std::vector<uint8_t>& out) {
    WriteHeader(n, out);
    if (n) out.insert(out.end(), data, data + n);
}

}  // namespace

void CompressBlock(const uint8_t* data, uint32_t n, std::vector<uint8_t>& out) {
    WriteHeader(n, out);
    // A null or empty input yields a bare header announcing 0 bytes.
    if (n == 0 || !data) {
        StoreUnchanged(data, 0, out);
        return;
    }
    out.reserve(kBlockHeaderSize + n);
    // table[h] holds the last position whose three bytes hashed to h, or -1 when none has been
    // seen yet.
    int64_t table[256];
    for (int64_t& t : table) t = -1;

    uint32_t p = 0;
    while (p < n) {
        // Checked before each group, and a group adds at most 17 bytes, so the output stays below
        // n bytes and the decoder takes the payload as packed. Example: with n = 100 the encoder
        // switches to a stored copy once the output, header included, reaches 83 bytes, and
        // WriteHeader discards the partial groups.
        if (static_cast<int64_t>(out.size()) >= static_cast<int64_t>(n) - static_cast<int64_t>(kGroupMax)) {
            StoreUnchanged(data, n, out);
            return;
        }
        const size_t control = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8 && p < n; ++bit) {
            // Matches are only searched where a full-length one fits.
            if (n >= kMaxMatch && p <= n - kMaxMatch) {
                const uint32_t h = Hash3(data + p);
                const int64_t candidate = table[h];
                // Updated before the test, so the table always points at the most recent
                // occurrence.
                table[h] = p;
                const int64_t distance = static_cast<int64_t>(p) - candidate;
                // A distance of at most 1023 fits in ten bits; distance 0 could not refer back.
                if (candidate >= 0 && distance >= 1 && distance <= kMaxDistance &&
                    std::memcmp(data + candidate, data + p, kMinMatch) == 0) {
                    // Since p <= n - 66, the extension loop reads at most data[p + 65], which lies
                    // within the input.
                    uint32_t length = kMinMatch;
                    while (length < kMaxMatch && data[candidate + length] == data[p + length]) ++length;
                    // Example: length 66 and distance 300 give (63 << 2) | 1 = 253, then 44.
                    out.push_back(static_cast<uint8_t>(((length - kMinMatch) << 2) | (distance >> 8)));
                    out.push_back(static_cast<uint8_t>(distance & 0xFF));
                    out[control] |= static_cast<uint8_t>(1u << bit);
                    p += length;
                    continue;
                }
            }
            out.push_back(data[p++]);
        }
    }
}

bool DecompressBlock(const uint8_t* data, size_t len, std::vector<uint8_t>& out, uint32_t maxSize) {
    out.clear();
    if (!data || len < kBlockHeaderSize) return false;
    const uint32_t n = static_cast<uint32_t>(data[3]) | (static_cast<uint32_t>(data[4]) << 8) |
                       (static_cast<uint32_t>(data[5]) << 16) | (static_cast<uint32_t>(data[6]) << 24);
    const uint8_t* in = data + kBlockHeaderSize;
    const size_t inLen = len - kBlockHeaderSize;
    if (n > maxSize) return false;
    // A payload at least as long as the declared size is a stored copy, and only its first n bytes
    // are taken.
    if (inLen >= n) {
        out.assign(in, in + n);
        return true;
    }
    // Two payload bytes give at most 66 output bytes: a larger declared size
    // cannot be honest, and is refused before anything is allocated.
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(inLen) * (kMaxMatch / 2)) return false;
    out.reserve(n);

    size_t i = 0;
    while (i < inLen && out.size() < n) {
        const uint8_t control = in[i++];
        for (int bit = 0; bit < 8 && out.size() < n; ++bit) {
            // An item is still due but the input has ended.
            if (i >= inLen) return false;
            if (control & (1u << bit)) {
                // A reference needs two bytes, so i + 1 must still lie inside the input.
                if (i + 1 >= inLen) return false;
                const uint8_t b0 = in[i];
                const uint8_t b1 = in[i + 1];
                i += 2;
                uint32_t length = (b0 >> 2) + kMinMatch;
                const size_t distance = (static_cast<size_t>(b0 & 3) << 8) | b1;
                // Distance 0, or one reaching before the start of the output, is refused.
                if (distance == 0 || distance > out.size()) return false;
                // The last reference may announce more bytes than are missing; it is cut so that
                // it exactly fills n.
                if (length > n - out.size()) length = static_cast<uint32_t>(n - out.size());
                const size_t from = out.size() - distance;
                // Byte by byte, so an overlapping copy repeats the data.
                for (uint32_t k = 0; k < length; ++k) {
                    const uint8_t v = out[from + k];
                    out.push_back(v);
                }
            } else {
                out.push_back(in[i++]);
            }
        }
    }
    // False when the input ran out before n bytes were produced.
    return out.size() == n;
}

}  // namespace Orvel
