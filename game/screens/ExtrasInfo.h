#pragma once
// The page that explains the extras and diseases. It registers the pictures
// of the extras from the DATA folder ("extra0" .. "extra13", DATA/RES/POW*.PCX)
// for its layout, and keeps the menu music playing. The texts of the extras
// worked by a button name the first profile's key for it.
#include <cstdint>

#include "InfoScreen.h"

namespace GAME {

class ExtrasInfo : public InfoScreen {
public:
    static constexpr uint32_t kPictureCount = 14;
    // "POW<name>.PCX" of picture n, n < kPictureCount.
    static const char* const kPictureNames[kPictureCount];

    ExtrasInfo();
    bool Enter() override;
    // Writes the page counter and the texts that name the first player's
    // keys, in the language shown (so a language change reaches them too).
    void Update() override;
};

}  // namespace GAME
