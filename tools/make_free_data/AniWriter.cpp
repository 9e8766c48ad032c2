/*
 * Builds sprite container bytes in memory. Every chunk is an id, a 32-bit little-endian payload
 * length, a 16-bit word and the payload. A frame is a FRAM chunk holding an FNAM name and a CIMG
 * picture with run-length coded pixels. AddFrame, AddSequence and AddUnknownChunk append chunks to
 * one body in call order. Bytes puts the signature, the body length and a 16-bit 1 in front of
 * that body. SetHeaderLength affects only frames added after it.
 */
#include "AniWriter.h"

namespace FreeData {

namespace {

// Little-endian: 0x1234 gives the bytes 0x34 then 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

// Runs of 2 to 128 equal values become a control byte 0x80|(run-1) and one value: five 7s give
// 0x84, 07, 00. Any other values form a literal stretch of up to 128 values, which stops before
// the first of an adjacent equal pair so that the pair starts a run next. Empty input gives no
// bytes.
std::vector<uint8_t> EncodeRunLength16(const std::vector<uint16_t>& v) {
    std::vector<uint8_t> out;
    size_t i = 0;
    const size_t n = v.size();
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && v[i + run] == v[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            Put16(out, v[i]);
            i += run;
            continue;
        }
        // Literal stretch up to the next pair of equal values.
        size_t len = 1;
        while (i + len < n && len < 128 && !(i + len + 1 < n && v[i + len] == v[i + len + 1])) ++len;
        out.push_back(static_cast<uint8_t>(len - 1));
        for (size_t k = 0; k < len; ++k) Put16(out, v[i + k]);
        i += len;
    }
    return out;
}

std::vector<uint8_t> MakeChunk(const char (&id)[5], const std::vector<uint8_t>& payload, uint16_t word) {
    std::vector<uint8_t> out;
    out.insert(out.end(), id, id + 4);
    Put32(out, static_cast<uint32_t>(payload.size()));
    Put16(out, word);
    Append(out, payload);
    return out;
}

std::vector<uint8_t> AniWriter::FrameChunk(const AniFrame& frame) const {
    std::vector<uint8_t> name(frame.name.begin(), frame.name.end());
    name.push_back(0);

    std::vector<uint8_t> pixels = EncodeRunLength16(frame.picture.pixels);
    std::vector<uint8_t> image;
    Put16(image, 4);  // 16 bits per pixel
    Put16(image, 0);
    Put32(image, headerLength);
    Put32(image, 0);
    Put16(image, frame.picture.width);
    Put16(image, frame.picture.height);
    Put16(image, frame.picture.width / 2);  // hot spot: the centre
    Put16(image, frame.picture.height / 2);
    Put16(image, kKeyColour);
    Put16(image, 0);
    // Bytes from offset 24 up to headerLength are filler; each is i*7 cut to a byte, so offset 40
    // gives 0x18.
    if (headerLength >= 32)
        for (uint32_t i = 24; i < headerLength; ++i) image.push_back(static_cast<uint8_t>(i * 7));
    Put32(image, 0);
    Put32(image, static_cast<uint32_t>(pixels.size() + 12));
    Put32(image, 0);
    Append(image, pixels);

    std::vector<uint8_t> frameBody = MakeChunk("FNAM", name);
    Append(frameBody, MakeChunk("CIMG", image));
    return MakeChunk("FRAM", frameBody);
}

void AniWriter::AddFrame(const AniFrame& frame) {
    Append(body, FrameChunk(frame));
    ++frames;
}

// All frames go into one STAT state behind an 8-byte zero HEAD, and the sequence gets its own HEAD
// whose first byte is 1. Frames count toward FrameCount just as in AddFrame.
void AniWriter::AddSequence(const std::vector<AniFrame>& list) {
    std::vector<uint8_t> state = MakeChunk("HEAD", std::vector<uint8_t>(8, 0));
    for (const AniFrame& f : list) {
        Append(state, FrameChunk(f));
        ++frames;
    }
    std::vector<uint8_t> seq = MakeChunk("HEAD", std::vector<uint8_t>{1, 0, 0, 0});
    Append(seq, MakeChunk("STAT", state));
    Append(body, MakeChunk("SEQ ", seq));
}

void AniWriter::AddUnknownChunk(const char (&id)[5], const std::vector<uint8_t>& payload) {
    Append(body, MakeChunk(id, payload));
}

// The signature is written as exactly 10 bytes, without its terminating zero.
std::vector<uint8_t> AniWriter::Bytes() const {
    std::vector<uint8_t> out;
    const char signature[] = "CHFILEANI ";
    out.insert(out.end(), signature, signature + 10);
    Put32(out, static_cast<uint32_t>(body.size()));
    Put16(out, 1);
    Append(out, body);
    return out;
}

}  // namespace FreeData
