#include "NameId.h"

#include <array>

namespace Orvel {

namespace {

// The table is fixed for all time: it is generated at compile time from a
// constant seed (splitmix32), so every build and every machine has the same ids.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    uint32_t x = 0x0D37A0A7u;
    for (int i = 0; i < 256; ++i) {
        x += 0x9E3779B9u;
        uint32_t z = x;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        z ^= z >> 16;
        t[i] = z;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

const uint32_t* NameIdTable() { return kTable.data(); }

NameId HashName(const char* name) {
    uint32_t seed = 0x7FED7FEDu;
    uint32_t id = 0xDEADC0DEu;
    if (!name) return id;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        id = (seed + id) ^ kTable[*p];
        seed = *p + id + 33u * seed + 3u;
    }
    return id;
}

NameId HashName(const char* name, uint32_t n) {
    uint32_t seed = 0x7FED7FEDu;
    uint32_t id = 0xDEADC0DEu;
    if (!name) return id;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    for (uint32_t i = 0; i < n && p[i]; ++i) {
        id = (seed + id) ^ kTable[p[i]];
        seed = p[i] + id + 33u * seed + 3u;
    }
    return id;
}

}  // namespace Orvel
