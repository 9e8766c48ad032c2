#pragma once
// Small helpers for the legacy data tests: file access and containers
// assembled byte by byte (independent of the generator's writer, so the
// reader is checked against the format itself). Temporary folders come from
// fixtures::TempFolder (support/TestFiles.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "game/legacy/Image.h"
#include "support/TestFiles.h"

namespace LegacyTest {

using Bytes = std::vector<uint8_t>;

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline Bytes ReadBytes(const std::string& path) {
    Bytes out;
    Orvel::ReadFilePath(path.c_str(), out, 64u << 20);
    return out;
}

inline bool LoadPng(const std::string& path, GAME::RgbaImage& image) {
    Bytes b = ReadBytes(path);
    return !b.empty() && GAME::DecodePng(b.data(), b.size(), image);
}

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes Chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    Put32(b, static_cast<uint32_t>(data.size()));
    Put16(b, 0xBEEF);
    Append(b, data);
    return b;
}

inline Bytes Name(const std::string& name) {
    Bytes b(name.begin(), name.end());
    b.push_back(0);
    return Chunk("FNAM", b);
}

// A picture chunk: header, optional extra header, three words, then the coded pixels.
inline Bytes Picture(uint32_t type, uint32_t width, uint32_t height, uint32_t key, const Bytes& coded,
                     uint32_t headerLength = 24) {
    Bytes b;
    Put16(b, type);
    Put16(b, 0);
    Put32(b, headerLength);
    Put32(b, 0);
    Put16(b, width);
    Put16(b, height);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, key);
    Put16(b, 0);
    if (headerLength >= 32)
        for (uint32_t i = 24; i < headerLength; ++i) b.push_back(0xAA);
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(coded.size() + 12));
    Put32(b, 0);
    Append(b, coded);
    return Chunk("CIMG", b);
}

// Literal stretch of 16-bit values (at most 128).
inline Bytes Literal16(const std::vector<uint16_t>& values) {
    Bytes b;
    b.push_back(static_cast<uint8_t>(values.size() - 1));
    for (uint16_t v : values) Put16(b, v);
    return b;
}
inline Bytes Run16(uint32_t count, uint16_t value) {
    Bytes b;
    b.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
    Put16(b, value);
    return b;
}

inline Bytes Frame(const std::string& name, const Bytes& picture) {
    Bytes body = Name(name);
    Append(body, picture);
    return Chunk("FRAM", body);
}

inline Bytes Container(const Bytes& chunks) {
    const char sig[] = "CHFILEANI ";
    Bytes b(sig, sig + 10);
    Put32(b, static_cast<uint32_t>(chunks.size()));
    Put16(b, 7);
    Append(b, chunks);
    return b;
}

// A solid 16-bit picture of w x h pixels of one value, coded as runs.
inline Bytes SolidPicture16(uint32_t w, uint32_t h, uint16_t value, uint16_t key = 0x7C1F) {
    Bytes coded;
    for (uint32_t left = w * h; left > 0;) {
        uint32_t n = left > 128 ? 128 : left;
        Append(coded, Run16(n, value));
        left -= n;
    }
    return Picture(4, w, h, key, coded);
}

}  // namespace LegacyTest
