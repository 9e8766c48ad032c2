#pragma once
// The options: the controls screen, music and effects volume, full screen,
// stretching the picture, the language, the address of the game-server
// list, which is edited in place, and whether a hosted game's port is opened
// on the home router. When the settings file cannot be written,
// the screen says that changes will not be kept ("not_kept").
#include <cstdint>

#include "MenuBase.h"

namespace GAME {

class Options : public MenuBase {
public:
    enum Item : int {
        ItemControls = 0,
        ItemMusic = 1,
        ItemSound = 2,
        ItemFullscreen = 3,
        ItemStretch = 4,
        ItemGameServer = 5,
        ItemLanguage = 6,
        ItemOpenPort = 7,
        ItemBack = 8,
        ItemCount = 9,
    };
    static constexpr int kVolumeStep = 5;  // percent
    static constexpr const char* kEditGameServer = "edit_gameserver";

    // The languages offered, in the order Left and Right walk through them.
    static constexpr uint32_t kLanguageCount = 2;
    static const char* const kLanguages[kLanguageCount];

    Options();

    void WrapSelection(int& selection) override;
    // The back item sits one row apart from the others: "index" skips a row before it.
    int DisplayIndex(int item) override { return item >= ItemBack ? item + 1 : item; }
    void Refresh() override;
    bool ChangeValue(int item, int step) override;
    bool Activate(int& selection) override;

    // Removes the characters of codes 0..32 from both ends (bytes of 128 and
    // above are parts of characters and stay).
    static void TrimAddress(Orvel::StringDynA& address);

private:
    void WritePercent(const char* variable, float volume);
    void WriteYesNo(const char* variable, bool on);
    bool ChangeVolume(const char* setting, int step);
    bool ChangeLanguage(int step);
    void ToggleFullscreen();
    void ToggleStretch();
    void ToggleOpenPort();
    bool OpenPortOn() const;
};

}  // namespace GAME
