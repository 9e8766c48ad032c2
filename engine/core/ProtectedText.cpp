/*
 * Wraps text in a reversible envelope and unwraps it: Protect may block-compress the bytes,
 * scrambles them from back to front with the 40-character key, escapes zero and 0xFF bytes, then
 * appends a check value of the scrambled bytes and a mark. Unprotect undoes the steps in reverse
 * order and stops at the first mismatch. The scramble, check and escape rules must match exactly
 * on both sides.
 */
#include "ProtectedText.h"

#include <cstring>
#include <vector>

#include "BlockCompression.h"

namespace Orvel {

namespace {

// A constant of the file format: it lets Unprotect detect damaged files and
// keeps data files from being read at a glance. It guards nothing secret, and
// changing it makes every protected file written before unreadable.
constexpr char kProtectedTextKey[] = "Detonaut/envelope~check:7Qm2#vR9@kLp4&zX";
constexpr uint32_t kKeyLength = sizeof(kProtectedTextKey) - 1;
static_assert(kKeyLength == 40, "the envelope key has 40 characters");

constexpr char kMarkPlain[] = "OVTXT1++";
constexpr char kMarkCompressed[] = "OVTXT1+-";
constexpr uint32_t kMarkLength = 8;
constexpr uint32_t kCheckDigits = 8;

// Byte count times byte sum, wrapping modulo 2^32: {1, 2, 3} gives 3 × 6 = 18, written as
// "00000012"; an empty body gives 0.
uint32_t CheckValue(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<uint32_t>(bytes.size()) * sum;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void Protect(StringDynA& text, bool compress) {
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.CStr()),
                               reinterpret_cast<const uint8_t*>(text.CStr()) + text.Length());
    if (compress) {
        std::vector<uint8_t> packed;
        CompressBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), packed);
        bytes.swap(packed);
    }

    // Scramble from the last byte to the first, each chained to the one after it.
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const uint8_t nMod = static_cast<uint8_t>(n & 0xFF);
    uint8_t chain = nMod;
    uint32_t k = 0;
    // Each stored byte is the input XOR the stored byte after it (nMod for the last) XOR a key
    // character XOR nMod, with the key index counting from the end. A one-byte text becomes that
    // byte XOR the first key character, since the two nMod terms cancel.
    for (uint32_t i = n; i-- > 0;) {
        chain = static_cast<uint8_t>(bytes[i] ^ chain ^ static_cast<uint8_t>(kProtectedTextKey[k]) ^ nMod);
        bytes[i] = chain;
        if (++k == kKeyLength) k = 0;
    }
    // The check covers the scrambled bytes before escaping, so Unprotect can test it before
    // unscrambling.
    const uint32_t check = CheckValue(bytes);

    std::vector<uint8_t> out;
    out.reserve(bytes.size() + bytes.size() / 64 + kCheckDigits + kMarkLength);
    for (uint8_t b : bytes) {
        // After escaping, the body holds no zero byte, and 0xFF only starts an escape pair.
        if (b == 0x00) {
            out.push_back(0xFF);
            out.push_back(0xFD);
        } else if (b == 0xFF) {
            out.push_back(0xFF);
            out.push_back(0xFE);
        } else {
            out.push_back(b);
        }
    }
    StringDynA tail;
    tail.Format("%08X%s", check, compress ? kMarkCompressed : kMarkPlain);
    out.insert(out.end(), tail.CStr(), tail.CStr() + tail.Length());
    text.Set(out.data(), static_cast<int>(out.size()));
}

bool Unprotect(StringDynA& text) {
    const uint32_t len = text.Length();
    const char* s = text.CStr();
    // Only the first seven mark characters are compared, so both marks match. A shorter text, or
    // one without the mark, is plain and stays unchanged.
    if (len <= kMarkLength || std::memcmp(s + len - kMarkLength, kMarkPlain, kMarkLength - 1) != 0) return true;
    const bool compressed = s[len - 1] == '-';
    // From here on, every false return leaves text untouched, because text is only replaced at the
    // end.
    if (len < kMarkLength + kCheckDigits) return false;

    const uint32_t bodyLength = len - kMarkLength - kCheckDigits;
    uint32_t check = 0;
    for (uint32_t i = 0; i < kCheckDigits; ++i) {
        const int d = HexDigit(s[bodyLength + i]);
        if (d < 0) return false;
        check = (check << 4) | static_cast<uint32_t>(d);
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(bodyLength);
    const uint8_t* body = reinterpret_cast<const uint8_t*>(s);
    for (uint32_t i = 0; i < bodyLength; ++i) {
        if (body[i] != 0xFF) {
            bytes.push_back(body[i]);
            continue;
        }
        // An escape needs its second byte; the writer never ends on a lone 0xFF.
        if (i + 1 >= bodyLength) return false;
        // A second byte of 0xFD restores 0x00; any other restores 0xFF.
        bytes.push_back(body[i + 1] == 0xFD ? 0x00 : 0xFF);
        ++i;
    }
    if (CheckValue(bytes) != check) return false;

    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const uint8_t nMod = static_cast<uint8_t>(n & 0xFF);
    uint8_t following = nMod;  // the stored byte after the current one
    uint32_t k = 0;
    // This walks in the same order as Protect, so k lines up with the byte written with it; the
    // scrambled neighbour is saved in following before the byte is overwritten.
    for (uint32_t i = n; i-- > 0;) {
        const uint8_t stored = bytes[i];
        bytes[i] = static_cast<uint8_t>(stored ^ following ^ static_cast<uint8_t>(kProtectedTextKey[k]) ^ nMod);
        following = stored;
        if (++k == kKeyLength) k = 0;
    }

    if (compressed) {
        std::vector<uint8_t> unpacked;
        // A payload that fails to decompress counts as damage, like a bad check value.
        if (!DecompressBlock(bytes.data(), bytes.size(), unpacked)) return false;
        bytes.swap(unpacked);
    }
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

}  // namespace Orvel
