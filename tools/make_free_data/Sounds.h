#pragma once
// Sound effects of the free data set: raw signed 16-bit mono at 44 100 Hz,
// synthesised. The table below is the one place that says which sound file
// plays for which of the game's sound slots (the game's sounds.xml lists the
// same names).
#include <cstdint>
#include <string>
#include <vector>

namespace FreeData {

constexpr int kSampleRate = 44100;

struct SoundSlotVariants {
    const char* element;                // element name in sounds.xml
    std::vector<const char*> variants;  // files DATA/SOUND/<name>.RSS
};

// All 40 slots in slot order.
const std::vector<SoundSlotVariants>& SoundTable();

// The sound the main menu's cheat code plays.
constexpr const char* kCheatSound = "EOFM4B";

// The samples of one named sound (empty for an unknown name).
std::vector<int16_t> SynthesiseSound(const std::string& name);

// The contents of sounds.xml for this table.
std::string SoundsXml();

}  // namespace FreeData
