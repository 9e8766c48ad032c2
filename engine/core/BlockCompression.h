#pragma once
// The engine's block compression (protected texts, chunked data files): a
// 7-byte header (3 reserved bytes, the unpacked size as u32 little-endian) and
// a payload that is either the data stored unchanged (when it is at least as
// long as the unpacked size) or groups of a control byte and up to eight items,
// each a literal byte or a two-byte back reference.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

constexpr size_t kBlockHeaderSize = 7;
// Largest unpacked size accepted from a block: the data is untrusted, and no
// file of this program comes near it.
constexpr uint32_t kBlockMaxUnpackedSize = 64u << 20;

// Packs n bytes into out (replacing its contents). Falls back to storing the
// data unchanged when packing does not save at least 17 bytes.
void CompressBlock(const uint8_t* data, uint32_t n, std::vector<uint8_t>& out);

// Unpacks a block. True only when the header is complete, the declared size is
// no larger than maxSize and than the payload could produce, and exactly that
// many bytes came out; out holds what was produced either way. Stops at the end
// of the input and at a reference reaching before the start of the output.
bool DecompressBlock(const uint8_t* data, size_t len, std::vector<uint8_t>& out,
                     uint32_t maxSize = kBlockMaxUnpackedSize);

}  // namespace Orvel
