#pragma once
// The match's 40 numbered sound slots. Each slot lists variants (sound names
// from "sounds.xml", registered as sound resources with the registry when
// their files exist); every round prepares a random subset and every play
// takes the next one. The random draws made here are part of the simulation:
// they depend only on the variant lists, never on whether a sound device
// exists, so a silent machine stays in step with one that plays.
#include <cstdint>

#include "engine/core/Array.h"
#include "engine/core/NameId.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/TString.h"
#include "game/match/XML.h"

namespace GAME {

class MatchSnapshot;

// Slot numbers the simulation plays.
enum SoundSlot : int32_t {
    SoundHoleIn = 0,
    SoundHoleOut = 1,
    SoundTrampoline = 2,
    SoundDie = 3,
    SoundExplode = 4,
    SoundDrop = 5,
    SoundKick = 6,
    SoundKickStop = 7,
    SoundPunch = 8,
    SoundGrab = 9,
    SoundJelly = 10,
    SoundBounce = 11,
    SoundAlarm = 12,
    SoundHurry = 13,
    SoundStomp = 14,
    SoundFrag = 15,
    SoundSuicide = 16,
    SoundPoops = 17,
    SoundExtra = 18,
    SoundExtraBomb = 19,
    SoundExtraJelly = 28,
    SoundDisease = 29,
    SoundDiseaseFirst = 30,
    SoundDiseaseLast = 38,
    SoundEbola = 39,
    SoundSlotCount = 40,
};

// The seam to the engine's sound manager. A machine without sound has none;
// the slot logic runs the same.
class SfxPlayer {
public:
    virtual ~SfxPlayer() = default;
    // Loads a registered sound; its id, or 0 when it cannot be loaded.
    virtual Orvel::NameId Load(Orvel::NameId id) = 0;
    virtual void Unload(Orvel::NameId id) = 0;
    virtual void Play(Orvel::NameId id) = 0;
    // Cuts short the newest playing instance of a sound (default: nothing
    // to cut).
    virtual void Stop(Orvel::NameId id) { (void)id; }
};

// Plays through the game manager's audio when there is one (Orvel::ActiveAudio,
// asked at every call). Without it every sound "loads" under its own name and
// nothing is heard, exactly as with no player: the slots' draws never change.
class AudioSfxPlayer : public SfxPlayer {
public:
    Orvel::NameId Load(Orvel::NameId id) override;
    void Unload(Orvel::NameId id) override;
    void Stop(Orvel::NameId id) override;
    void Play(Orvel::NameId id) override;
};

class SfxManager : public XMLInterface {
public:
    // A slot keeps no more variants than this (the file is outside input).
    static constexpr uint32_t kMaxVariants = 1024;

    using IdArray = Orvel::Array<Orvel::NameId, Orvel::DeletePolicy_NoDelete, Orvel::UniquePolicy_UniqueDontCare,
                                 Orvel::AllocPolicy_Malloc<Orvel::NameId, 64>>;

    class SfxType {
    public:
        IdArray active;       // prepared for this round, in play order
        uint32_t cursor = 0;  // next entry of active to play
        uint32_t activeCount = 0;
        IdArray variants;  // every declared variant, reordered by each preparation
        IdArray declared;  // the variants in the order of "sounds.xml"

        uint32_t VariantCount() const { return variants.Count(); }
        // count -1 prepares every variant.
        void Prepare(SfxPlayer* player, int32_t count, Orvel::RandomGenerator& rng);
        void PlayNext(SfxPlayer* player);
        // Nothing prepared and the variants in their declared order, as
        // before the first round (prepared sounds are unloaded).
        void Rewind(SfxPlayer* player);
    };

    SfxManager() = default;
    ~SfxManager() override = default;

    // The process-wide manager; its first use reads "sounds.xml".
    static SfxManager& Instance();

    // Reads "sounds.xml" through the game's XML reader, in place of the
    // variants read before.
    bool LoadTable();
    // Start of a match: every slot as right after LoadTable, so that a match
    // draws its sounds the same however many matches the process played.
    void ResetForMatch();
    void SetPlayer(SfxPlayer* p) { player = p; }
    SfxPlayer* Player() const { return player; }

    // The element name of a slot in "sounds.xml", null outside 0..39.
    static const char* SlotElementName(int32_t slot);
    // The slot whose element has this name id, or -1.
    static int32_t SlotForElement(Orvel::NameId id);
    // Adds one variant (its name id) to a slot; false outside 0..39 or when full.
    bool AddVariant(int32_t slot, Orvel::NameId id);

    // players: the number of occupied player slots of the round; worldFlags:
    // the arena's world flags (teleporters 4, trampolines 8).
    void PrepareRound(int32_t players, uint32_t worldFlags, Orvel::RandomGenerator& rng);
    void Play(int32_t slot, Orvel::RandomGenerator& rng);
    void PlayDisease(int32_t disease, Orvel::RandomGenerator& rng);
    void PlayExtra(int32_t kind, Orvel::RandomGenerator& rng);

    const SfxType& Slot(int32_t slot) const { return types[slot]; }
    // Mixes the slots' prepared lists and cursors into h (match checksums).
    uint64_t Hash(uint64_t h) const;

    // The slots' turns in a match snapshot: cursors, prepared lists (also
    // the part past activeCount, which the next preparation of every
    // variant reshuffles) and the variants' order.
    void TakeSnapshot(MatchSnapshot& out) const;
    // Whether the snapshot's slots fit this table (the same variants each).
    bool SnapshotFits(const MatchSnapshot& in) const;
    // Restores what TakeSnapshot took (SnapshotFits first). A slot whose
    // prepared sounds differ (the snapshot comes from another round) gives
    // up the sounds it holds and loads the snapshot's, as a preparation
    // would; within a round nothing is loaded. False when a list could not
    // grow.
    bool RestoreSnapshot(const MatchSnapshot& in);

    // XMLInterface
    bool OnRoot(Orvel::NameId id) override;
    bool OnValue(Orvel::NameId id, const Orvel::StringDynA& value) override;

private:
    SfxType types[SoundSlotCount];
    SfxPlayer* player = nullptr;
};

}  // namespace GAME
