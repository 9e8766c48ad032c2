#pragma once
// A container picture: run-length coded pixels, decoded to 8-bit RGBA and
// written as a PNG under the name of the frame that holds it.
#include <cstdint>

#include "AniFile_Element.h"
#include "engine/core/TString.h"

namespace GAME {

class AniFile_FRAM;

class AniFile_CIMG : public AniFile_Element {
public:
    explicit AniFile_CIMG(AniFile_FRAM* frame);
    ~AniFile_CIMG() override;

    // Decodes the picture and writes it under the frame's name.
    void ReadHeader() override;

    // Writes the picture (after the special-name rules) unless the file exists.
    void SaveAsPng(Orvel::StringDynA& name);
    // The renaming and picture rules of particular frame names; may empty name.
    void ApplySpecialNames(Orvel::StringDynA& name);

    // Larger pictures are refused before anything is allocated.
    static constexpr uint32_t kMaxPixels = 4096u * 4096u;

    uint32_t* pixels = nullptr;  // width * height values; R, G, B, A bytes once converted
    uint32_t pixelCount = 0;
    uint32_t imageType = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t rowBytes = 0;
    uint32_t rowPadding = 0;
    uint32_t headerLength = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hotX = 0;
    uint32_t hotY = 0;
    uint32_t keyColour = 0;
    uint32_t dataLength = 0;
    uint32_t dataWord = 0;
    uint32_t typeWord = 0;
    uint32_t headerWord = 0;
    uint32_t lastWord = 0;

private:
    bool DecodeRunLength(uint32_t pixelSize);
    void Convert16();
    void ConvertRaw();
    // SaveAsPng on any RGBA buffer (the picture itself or a derived one).
    void SavePixels(Orvel::StringDynA& name, uint32_t* buffer, uint32_t w, uint32_t h);
    void ApplySpecialNames(Orvel::StringDynA& name, uint32_t* buffer, uint32_t w, uint32_t h);
    void FreePixels();

    AniFile_FRAM* frame;
};

}  // namespace GAME
