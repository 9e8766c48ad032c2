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
    // The pages of the layout: the extras three to a page, then the diseases.
    static constexpr int kPages = 7;
    // In attract mode nobody turns the pages: they turn after this long, and
    // the last one leads back to the menu.
    static constexpr float kAttractPageSeconds = 5.5f;

    ExtrasInfo();
    bool Enter() override;
    // Left and Right turn the pages (never past the first or the last; in
    // attract mode they also turn by themselves). Writes the page, the page
    // counter and the texts that name the first player's keys, in the
    // language shown (so a language change reaches them too).
    void Update() override;

    // The page shown, from 1.
    int Page() const { return page; }

private:
    int page = 1;
    float pageSeconds = 0.0f;
};

}  // namespace GAME
