/*
 * Plays sound effects by slot, each slot holding interchangeable variants. LoadTable fills the
 * variants from sounds.xml through OnRoot and OnValue, and ResetForMatch puts every slot back to
 * that table order. At each round, PrepareRound decides how many variants each slot keeps loaded
 * and shuffles them with the given generator; Play then steps through a slot's prepared list in
 * turn. Preparing and playing both draw from that generator, so the cursors and lists go into Hash
 * and are carried by TakeSnapshot and RestoreSnapshot. Loading and playing go through an
 * SfxPlayer, which may be null.
 */
#include "SfxManager.h"

#include <cstring>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/core/Fnv1a.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "game/match/MatchSnapshot.h"

namespace GAME {

using Orvel::NameId;
using Orvel::RandomGenerator;

namespace {

// Element names in sounds.xml, indexed by slot number, so the numbers in kExtraSlots point into
// this order: 19 is "extra_bomb", 29 "disease", 39 "extra_ebola".
const char* const kSlotNames[SoundSlotCount] = {
    "holein",
    "holeout",
    "trampoline",
    "die",
    "explode",
    "drop",
    "kick",
    "kick_stop",
    "punch",
    "grab",
    "jelly",
    "bounce",
    "alarm",
    "hurry",
    "stomp",
    "frag",
    "suicide",
    "poops",
    "extra",
    "extra_bomb",
    "extra_flame",
    "extra_kicker",
    "extra_speedup",
    "extra_punch",
    "extra_grab",
    "extra_spooger",
    "extra_golden",
    "extra_trigger",
    "extra_jelly",
    "disease",
    "disease_autolay",
    "disease_shortfuse",
    "disease_shortflame",
    "disease_reversed",
    "disease_slow",
    "disease_fast",
    "disease_nobombs",
    "disease_swap",
    "disease_invisible",
    "extra_ebola",
};

// Pickup slots of the extra kinds 0..12.
const int32_t kExtraSlots[13] = {19, 20, 29, 21, 22, 23, 24, 25, 26, 27, 28, 39, 18};

// Bits of PrepareRound's worldFlags: with bit 4 clear the teleporter hole sounds prepare nothing,
// and with bit 8 clear the trampoline sound prepares nothing.
constexpr uint32_t kWorldTeleporters = 4;
constexpr uint32_t kWorldTrampolines = 8;

}  // namespace

// Without an active audio output the name is returned unchanged and then serves as the sound's id.
NameId AudioSfxPlayer::Load(NameId id) {
    Orvel::AudioOutput* audio = Orvel::ActiveAudio();
    return audio ? audio->LoadSlotSound(id) : id;
}

void AudioSfxPlayer::Unload(NameId id) {
    if (Orvel::AudioOutput* audio = Orvel::ActiveAudio()) audio->UnloadSound(id);
}

void AudioSfxPlayer::Stop(NameId id) {
    if (Orvel::AudioOutput* audio = Orvel::ActiveAudio()) audio->StopSound(id);
}

void AudioSfxPlayer::Play(NameId id) {
    if (Orvel::AudioOutput* audio = Orvel::ActiveAudio()) audio->PlaySound(id);
}

// A count of -1 means every variant; any other count is capped at the variant count. Only a count
// other than -1 unloads the sounds held so far. Both paths draw exactly activeCount numbers, so
// the draws depend only on the counts and the table.
void SfxManager::SfxType::Prepare(SfxPlayer* player, int32_t count, RandomGenerator& rng) {
    cursor = 0;
    if (count != -1 && player) {
        for (uint32_t i = 0; i < activeCount && i < active.Count(); ++i)
            if (active[i] != 0) player->Unload(active[i]);
    }
    const uint32_t variantCount = variants.Count();
    activeCount = static_cast<uint32_t>(count) < variantCount ? static_cast<uint32_t>(count) : variantCount;
    // With nothing to prepare, the old prepared list stays in place with the cursor reset, which
    // the snapshot code expects.
    if (activeCount == 0) return;

    // Every variant again: reshuffle the list already prepared. It is reused
    // only when it is long enough (variants may have been added since).
    if (count == -1 && active.Count() >= activeCount) {
        for (uint32_t i = 0; i < activeCount; ++i) {
            const uint32_t j = rng.Next() % activeCount;
            if (i != j) {
                const NameId t = active[i];
                active[i] = active[j];
                active[j] = t;
            }
        }
        if (player)
            for (uint32_t i = 0; i < activeCount; ++i) active[i] = player->Load(active[i]);
        return;
    }

    active.Clear();
    for (uint32_t i = 0; i < activeCount; ++i) {
        // Position i is swapped with any of all variantCount positions, so the first activeCount
        // variants are a random pick. For example, five variants and a count of 2 draw twice and
        // load the two that end up at 0 and 1. The new order stays in `variants` until Rewind.
        const uint32_t j = rng.Next() % variantCount;
        if (i != j) {
            const NameId t = variants[i];
            variants[i] = variants[j];
            variants[j] = t;
        }
    }
    for (uint32_t i = 0; i < activeCount; ++i) {
        // Without a sound device the name stands in for the loaded sound.
        const NameId id = player ? player->Load(variants[i]) : variants[i];
        // If the list cannot grow, activeCount shrinks to the sounds actually held.
        if (!active.Add(id)) {
            activeCount = i;
            break;
        }
    }
}

// Unloads what the slot holds and rebuilds `variants` in declared order, so a match starts from
// the table as it was read.
void SfxManager::SfxType::Rewind(SfxPlayer* player) {
    if (player) {
        for (uint32_t i = 0; i < activeCount && i < active.Count(); ++i)
            if (active[i] != 0) player->Unload(active[i]);
    }
    active.Clear();
    cursor = 0;
    activeCount = 0;
    variants.Clear();
    for (uint32_t i = 0; i < declared.Count(); ++i)
        if (!variants.Add(declared[i])) break;
}

// Plays the prepared sounds in turn, wrapping at activeCount; an id of 0 plays nothing but still
// moves the cursor.
void SfxManager::SfxType::PlayNext(SfxPlayer* player) {
    if (activeCount == 0) return;
    if (cursor >= activeCount) cursor = 0;
    if (player && active[cursor] != 0) player->Play(active[cursor]);
    if (++cursor >= activeCount) cursor = 0;
}

SfxManager& SfxManager::Instance() {
    static SfxManager* instance = [] {
        SfxManager* m = new SfxManager();
        m->LoadTable();
        return m;
    }();
    return *instance;
}

bool SfxManager::LoadTable() {
    // Emptying declared before Rewind leaves every slot without variants, so the XML load refills
    // the table from nothing.
    for (SfxType& t : types) {
        t.declared.Clear();
        t.Rewind(player);
    }
    return XML::Instance().Load("sounds.xml", this);
}

void SfxManager::ResetForMatch() {
    for (SfxType& t : types) t.Rewind(player);
}

const char* SfxManager::SlotElementName(int32_t slot) {
    return slot >= 0 && slot < SoundSlotCount ? kSlotNames[slot] : nullptr;
}

int32_t SfxManager::SlotForElement(NameId id) {
    for (int32_t s = 0; s < SoundSlotCount; ++s)
        if (Orvel::HashName(kSlotNames[s]) == id) return s;
    return -1;
}

bool SfxManager::AddVariant(int32_t slot, NameId id) {
    if (slot < 0 || slot >= SoundSlotCount) return false;
    SfxType& t = types[slot];
    // declared and variants grow together: if variants cannot take the id, the id just added to
    // declared is removed again, keeping both the same length.
    if (t.declared.Count() >= kMaxVariants) return false;
    if (!t.declared.Add(id)) return false;
    if (t.variants.Add(id)) return true;
    t.declared.RemoveAt(t.declared.Count() - 1);
    return false;
}

// A negative player count is taken as 0. With 5 players, "die" and "frag" prepare up to 5 variants
// and "suicide" prepares 2.
void SfxManager::PrepareRound(int32_t players, uint32_t worldFlags, RandomGenerator& rng) {
    if (players < 0) players = 0;
    for (int32_t s = 0; s < SoundSlotCount; ++s) {
        int32_t count;
        if (s == SoundHoleIn || s == SoundHoleOut)
            count = (worldFlags & kWorldTeleporters) ? -1 : 0;
        else if (s == SoundTrampoline)
            count = (worldFlags & kWorldTrampolines) ? -1 : 0;
        else if (s == SoundDie || s == SoundFrag)
            count = players;
        else if (s >= SoundExplode && s <= SoundBounce)
            count = -1;
        else if (s >= SoundAlarm && s <= SoundStomp)
            count = 1;
        else if (s == SoundSuicide)
            count = players / 2;
        else if (s == SoundPoops)
            count = 4;
        else if (s == SoundExtra)
            count = 25;
        else if (s == SoundDisease)
            count = 10;
        else
            count = 2;  // the single pickups, the single diseases and ebola
        types[s].Prepare(player, count, rng);
    }
}

void SfxManager::Play(int32_t slot, RandomGenerator& rng) {
    if (slot < 0 || slot >= SoundSlotCount) return;
    // r runs from 1 to 100, so 69 of 100 pickup plays go to the generic "extra" slot, and all of
    // them do when the pickup slot has nothing prepared. Diseases fall back the same way but not
    // when empty, so an unprepared disease slot plays nothing. One number is drawn in every case.
    if (slot >= SoundExtraBomb && slot <= SoundExtraJelly) {
        const uint32_t r = rng.Next() % 100 + 1;
        if (r < 70 || types[slot].activeCount == 0) slot = SoundExtra;
    } else if (slot >= SoundDiseaseFirst && slot <= SoundDiseaseLast) {
        const uint32_t r = rng.Next() % 100 + 1;
        if (r < 70) slot = SoundDisease;
    }
    types[slot].PlayNext(player);
}

void SfxManager::PlayDisease(int32_t disease, RandomGenerator& rng) {
    if (disease < 0) return;
    // Diseases 0..8 map to their own slots from SoundDiseaseFirst on, larger ones to the generic
    // slot, and negative ones play nothing.
    Play(disease > 8 ? SoundDisease : SoundDiseaseFirst + disease, rng);
}

void SfxManager::PlayExtra(int32_t kind, RandomGenerator& rng) {
    // Kind 2 plays the generic "disease" slot, kind 11 plays "extra_ebola" and kind 12 plays the
    // generic "extra" slot; kinds outside 0..12 play nothing.
    if (kind >= 0 && kind <= 12) Play(kExtraSlots[kind], rng);
}

// Folds in each slot's cursor, activeCount and variant order; the prepared ids are left out.
uint64_t SfxManager::Hash(uint64_t h) const {
    for (const SfxType& t : types) {
        h = Orvel::Fnv1a64Word(h, t.cursor);
        h = Orvel::Fnv1a64Word(h, t.activeCount);
        for (uint32_t i = 0; i < t.variants.Count(); ++i) h = Orvel::Fnv1a64Word(h, t.variants[i]);
    }
    return h;
}

void SfxManager::TakeSnapshot(MatchSnapshot& out) const {
    // soundIds holds, slot by slot, the prepared list followed by the variants; the lengths in
    // sounds[s] let RestoreSnapshot split it again.
    out.soundIds.clear();
    for (int32_t s = 0; s < SoundSlotCount; ++s) {
        const SfxType& t = types[s];
        MatchSnapshot::SoundSlotState& slot = out.sounds[s];
        slot.cursor = t.cursor;
        slot.activeCount = t.activeCount;
        slot.activeLength = t.active.Count();
        slot.variantLength = t.variants.Count();
        out.soundIds.insert(out.soundIds.end(), t.active.begin(), t.active.end());
        out.soundIds.insert(out.soundIds.end(), t.variants.begin(), t.variants.end());
    }
}

bool SfxManager::SnapshotFits(const MatchSnapshot& in) const {
    // A slot with 3 prepared ids and 5 variants takes 8 entries, and the sum over all slots must
    // equal the size of soundIds exactly.
    uint64_t total = 0;
    for (int32_t s = 0; s < SoundSlotCount; ++s) {
        const MatchSnapshot::SoundSlotState& slot = in.sounds[s];
        // The variants are the table's, reordered; the prepared list may be
        // longer than its count (a preparation of none keeps the old one).
        if (slot.variantLength != types[s].variants.Count()) return false;
        if (slot.activeLength > kMaxVariants || slot.activeCount > slot.activeLength) return false;
        total += uint64_t(slot.activeLength) + slot.variantLength;
    }
    return total == in.soundIds.size();
}

namespace {

// Whether the first `count` entries of `ids` from `at` on hold `id`.
bool Holds(const std::vector<uint32_t>& ids, size_t at, uint32_t count, NameId id) {
    for (uint32_t i = 0; i < count; ++i)
        if (ids[at + i] == id) return true;
    return false;
}

bool Holds(const SfxManager::IdArray& ids, uint32_t count, NameId id) {
    for (uint32_t i = 0; i < count && i < ids.Count(); ++i)
        if (ids[i] == id) return true;
    return false;
}

}  // namespace

// Expects a snapshot that SnapshotFits accepted, since variant entries are written by index up to
// variantLength. A slot whose count and prepared list already match keeps its loads. Otherwise,
// only the sounds that differ between the held ones and the new first activeCount are unloaded or
// loaded.
bool SfxManager::RestoreSnapshot(const MatchSnapshot& in) {
    bool ok = true;
    size_t at = 0;  // the slot's lists in in.soundIds
    for (int32_t s = 0; s < SoundSlotCount; ++s) {
        SfxType& t = types[s];
        const MatchSnapshot::SoundSlotState& slot = in.sounds[s];
        const size_t active = at;
        const size_t variants = at + slot.activeLength;
        at = variants + slot.variantLength;
        t.cursor = slot.cursor;
        for (uint32_t i = 0; i < slot.variantLength; ++i) t.variants[i] = in.soundIds[variants + i];
        bool same = t.activeCount == slot.activeCount && t.active.Count() == slot.activeLength;
        for (uint32_t i = 0; same && i < slot.activeLength; ++i) same = t.active[i] == in.soundIds[active + i];
        if (same) continue;
        // The sounds a slot holds loaded are its first activeCount ones.
        if (player) {
            const uint32_t held = t.activeCount < t.active.Count() ? t.activeCount : t.active.Count();
            for (uint32_t i = 0; i < held; ++i)
                if (t.active[i] != 0 && !Holds(in.soundIds, active, slot.activeCount, t.active[i]))
                    player->Unload(t.active[i]);
            for (uint32_t i = 0; i < slot.activeCount; ++i) {
                const NameId id = in.soundIds[active + i];
                if (id != 0 && !Holds(t.active, held, id)) player->Load(id);
            }
        }
        while (t.active.Count() > slot.activeLength) t.active.RemoveAt(t.active.Count() - 1);
        for (uint32_t i = 0; i < slot.activeLength; ++i) {
            if (i < t.active.Count())
                t.active[i] = in.soundIds[active + i];
            else if (!t.active.Add(in.soundIds[active + i]))
                ok = false;
        }
        // activeCount never passes the list actually held, even when Add failed.
        t.activeCount = slot.activeCount < t.active.Count() ? slot.activeCount : t.active.Count();
    }
    return ok;
}

bool SfxManager::OnRoot(NameId id) { return id == Orvel::HashName("sounds"); }

// Unknown elements and empty values are skipped; the result is true in every case.
bool SfxManager::OnValue(NameId id, const Orvel::StringDynA& value) {
    const int32_t slot = SlotForElement(id);
    if (slot < 0 || value.IsEmpty()) return true;
    // The name becomes part of a file path: a name that could leave the sound
    // folder is refused (the same on every machine, so the draws still agree).
    if (value.Contains('/') || value.Contains('\\') || std::strstr(value.CStr(), "..")) return true;
    // A variant counts only when its sound registers, that is when its file
    // exists: every machine with the same data set prepares the same variants.
    Orvel::StringDynA relative;
    // A value "boom" registers the data path built from "SOUND/boom.RSS" under the name "boom",
    // and the variant's id is the hash of that name.
    relative.Format("SOUND/%s.RSS", value.CStr());
    const Orvel::StringDynA path(Orvel::PathBuilder::Instance().BuildData(relative.CStr()));
    if (!Orvel::Resources::Instance().Register(value.CStr(), path.CStr(), Orvel::ResourceSound)) return true;
    AddVariant(slot, Orvel::HashName(value.CStr()));
    return true;
}

}  // namespace GAME
