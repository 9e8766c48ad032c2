#pragma once
// The list of local profiles, kept in the settings ("ctrl_count",
// "ctrl_<p>_<name or action>"), and the toilet-mode key.
#include <cstdint>

#include "Profile.h"
#include "engine/core/Array.h"
#include "engine/input/Input.h"

namespace GAME {

class Profiles : public Orvel::InputTriggerOwner {
public:
    static constexpr int kToiletTriggerId = 4711;
    static constexpr uint32_t kToiletGroup = 4712;
    // More profiles than this are not made: their trigger ids would run into
    // the toilet-mode key's, and no keyboard has keys for them anyway.
    static constexpr uint32_t kMaxProfiles = 64;

    // The process-wide list over the frame driver's action layer and the settings.
    static Profiles& Instance();

    // A list of its own (tools and tests); registers "ctrl_count" and adds the toilet-mode key.
    Profiles(Orvel::Input& inputMapper, Orvel::Settings& settings);
    Profiles(const Profiles&) = delete;
    Profiles& operator=(const Profiles&) = delete;
    ~Profiles() override;

    // Rebuilds the list from "ctrl_count" (at least one profile).
    void Load();
    // Writes the list; keys of profiles beyond the list are removed.
    void Save();
    // Deletes every profile and the toilet-mode trigger (its stored binding stays).
    void DeleteAll();

    uint32_t Count() const { return profiles.Count(); }
    Profile* Get(int index) const;
    Profile* FindByName(const char* name) const;
    // The first profile without a name, else a new one; -1 when the list is full.
    int FindOrAddUnnamed();
    // A new profile without a name, on the first block of default keys
    // nobody uses; its index, -1 when the list is full.
    int AddUnnamed();
    // A name made from nameFormat and the first number from `first` on that no profile has; empty when none is free.
    Orvel::StringDynA FreeName(const char* nameFormat, uint32_t first) const;
    // A controller button that no action is bound to went down this frame on
    // a controller no profile uses: that controller gets a new profile of its
    // own, named by nameFormat ("Pad %u") with the first free number from the
    // controller's, its six actions on the controller (Profile::BindController),
    // and the list is saved into the settings. Each such controller of the
    // frame is taken, at most kMaxAdoptedPerFrame; `out` receives the new
    // profiles in list order. Answers how many were made.
    static constexpr uint32_t kMaxAdoptedPerFrame = 4;
    uint32_t AdoptNewControllers(const char* nameFormat, Profile** out, uint32_t outSize);
    Profile* FindByController(uint32_t deviceId) const;
    // The Primary or Secondary key of a block of default keys that no profile
    // uses went down this frame: that block gets a new profile of its own,
    // named by nameFormat ("Keys %u") with the block's number from 1 (or the
    // next free one), and the list is saved. `out` receives the new profiles
    // in list order; answers how many were made.
    uint32_t AdoptKeyBlocks(const char* nameFormat, Profile** out, uint32_t outSize);

    // Deletes the profile; later ones move down a place and take the ids and
    // group of their new index, so the guided binding of group p reaches the
    // profile shown at p. The list never stays empty.
    void Remove(int index);
    bool ToiletPressed() const;
    Orvel::InputTrigger* ToiletTrigger() const { return toiletTrigger; }
    bool Attached() const { return inputMapper != nullptr; }

    // Orvel::InputTriggerOwner
    void SaveOwnedTriggers() override { Save(); }
    void ReleaseOwnedTriggers() override;

private:
    void Attach(Orvel::Input& mapper);
    // The first block of default keys none of whose keys a profile uses; -1 when none is free.
    int FreeKeyBlock() const;
    bool KeyBlockUsed(int block) const;
    // Appends a new profile (saved with the list by the caller); null when the list is full.
    Profile* Append(int keyBlock, const char* name);
    void DeleteProfiles();

    Orvel::Array<Profile*, Orvel::DeletePolicy_Delete> profiles;
    Orvel::Settings* settings;
    Orvel::Input* inputMapper = nullptr;
    Orvel::InputTrigger* toiletTrigger = nullptr;
    Orvel::StringDynA key;
};

}  // namespace GAME
