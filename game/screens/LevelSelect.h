#pragma once
// The level selection: the world (with live previews of the chosen world and
// scheme), the scheme and every match rule, kept in the settings store that
// the match reads when it starts.
//
// Items 0..13 are the 14 match settings in the order of kMatchSettings, 14
// goes back; confirming any other item starts the match. The layout reads
// "index", "val0".."val13" and "client", and places the preview with a placed
// item that carries <draw_callback value="previews"/>: the preview fills that
// item's size (640 x 432 arena pixels scaled to its width).
#include <cstdint>
#include <memory>

#include "MenuBase.h"
#include "WorldPreviews.h"

namespace Orvel {
class Layout_Object;
}

namespace GAME {

class Schemes;

class LevelSelect : public MenuBase {
public:
    static constexpr int kSettingItems = 14;
    static constexpr int kItemBack = 14;
    static constexpr int kItemCount = 15;
    // With "Random" chosen the previews take turns this often.
    static constexpr float kCycleSeconds = 0.25f;
    // A preview fades in or out in a tenth of a second.
    static constexpr float kFadeSpeed = 10.0f;
    // Where the preview goes when the layout does not size its placed item.
    static constexpr float kDefaultScale = 0.55f;
    static constexpr float kDefaultTop = 10.0f;

    // Registers the 14 match settings with their defaults.
    LevelSelect();
    ~LevelSelect() override;

    bool CanSwitchTo(int target) override;
    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Suspend() override;
    void Resume() override;

    void WrapSelection(int& selection) override;
    bool ChangeValue(int item, int step) override;
    bool Activate(int& selection) override;
    void Refresh() override;

    // The main layout's callback: draws the previews at the placed item.
    void DrawPreviews(Orvel::Layout_Object* placed, const Orvel::StringDynA& what);

    // A network client watches the host's choices and changes nothing.
    virtual bool IsNetworkClient() const;
    virtual bool IsHostingNetworkGame() const;

    // The scheme list (the process-wide one unless set).
    void SetSchemes(Schemes* list) { schemes = list; }
    Schemes& SchemeList() const;
    WorldPreviews* Previews() const { return previews.get(); }
    // The preview shown now: the chosen world, or the one whose turn it is
    // while "Random" is chosen.
    uint32_t ShownPreview() const;
    uint32_t CycleIndex() const { return cycleIndex; }
    // The text of an item's value as the layout shows it.
    void ValueText(int item, Orvel::StringDynA& out) const;

private:
    int SettingInt(int item) const;
    void SetSettingInt(int item, int value);

    Schemes* schemes = nullptr;
    std::unique_ptr<WorldPreviews> previews;
    uint32_t cycleIndex = 0;
    float cycleTimer = 0.0f;
};

}  // namespace GAME
