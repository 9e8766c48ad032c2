// Arbitrary bytes as a compressed block (untrusted: sizes, references), and as
// data to compress, which must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/BlockCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    const bool ok = Orvel::DecompressBlock(data, size, out);
    if (ok && size >= 7) {
        const uint32_t n = data[3] | (data[4] << 8) | (data[5] << 16) | (static_cast<uint32_t>(data[6]) << 24);
        if (out.size() != n) std::abort();
    }
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> packed, back;
    Orvel::CompressBlock(data, static_cast<uint32_t>(size), packed);
    if (packed.size() > size + 7) std::abort();
    if (!Orvel::DecompressBlock(packed.data(), packed.size(), back) || back.size() != size) std::abort();
    for (size_t i = 0; i < size; ++i)
        if (back[i] != data[i]) std::abort();
    return 0;
}
