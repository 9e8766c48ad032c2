#include "Profiles.h"

#include <cstdlib>
#include <memory>

#include "engine/core/Settings.h"
#include "engine/input/KeyTable.h"

namespace GAME {

namespace {

const char kCount[] = "ctrl_count";
const char kToilet[] = "toilet_mode";
const char* const kStoredNames[] = {"Up", "Down", "Left", "Right", "Primary", "Secondary", "name"};

}  // namespace

Profiles& Profiles::Instance() {
    static Profiles* instance = nullptr;
    Orvel::Input* main = Orvel::Input::Main();
    if (!instance) {
        instance = new Profiles(*main, Orvel::Settings::Instance());
    } else if (!instance->inputMapper) {
        // The action layer it was built on has gone (the manager was made again).
        instance->Attach(*main);
    }
    return *instance;
}

Profiles::Profiles(Orvel::Input& mapper, Orvel::Settings& s) : settings(&s) {
    settings->Register(kCount, "", true);
    Attach(mapper);
}

Profiles::~Profiles() { ReleaseOwnedTriggers(); }

void Profiles::Attach(Orvel::Input& mapper) {
    inputMapper = &mapper;
    mapper.AddTriggerOwner(this);
    toiletTrigger =
        mapper.AddTrigger(std::make_unique<Orvel::InputTrigger>(kToiletTriggerId, kToilet, kToilet, kToiletGroup));
    if (!toiletTrigger) return;
    toiletTrigger->binding.SetKey(Orvel::Dik::F9);
    toiletTrigger->noRepeat = true;
    // The stored key wins over F9 even when the bindings were loaded before this list existed.
    const Orvel::StringDynA& text = settings->Get(kToilet);
    if (!text.IsEmpty()) toiletTrigger->binding.Parse(text.CStr());
}

void Profiles::DeleteProfiles() {
    // Last first, so that every trigger id is free again before a new one takes it.
    while (profiles.Count() > 0) profiles.RemoveAt(profiles.Count() - 1);
}

void Profiles::DeleteAll() {
    DeleteProfiles();
    // Its stored key stays: the binding must survive the end of the program.
    if (toiletTrigger && inputMapper) inputMapper->RemoveTrigger(toiletTrigger, true);
    toiletTrigger = nullptr;
}

void Profiles::ReleaseOwnedTriggers() {
    if (!inputMapper) return;
    DeleteAll();
    inputMapper->RemoveTriggerOwner(this);
    inputMapper = nullptr;
}

void Profiles::Load() {
    if (!inputMapper) return;
    DeleteProfiles();
    // Not a number counts as 0; a count past the limit makes the most there may be.
    long n = std::strtol(settings->Get(kCount).CStr(), nullptr, 10);
    if (n < 0) n = 0;
    if (n > static_cast<long>(kMaxProfiles)) n = static_cast<long>(kMaxProfiles);
    for (long p = 0; p < n; ++p) {
        profiles.Add(std::make_unique<Profile>(static_cast<uint32_t>(p), *inputMapper, settings));
    }
    if (profiles.Count() == 0) FindOrAddUnnamed();
}

void Profiles::Save() {
    if (profiles.Count() == 0) return;
    // Keys of profiles that no longer exist go, up to the first gap.
    for (uint32_t k = profiles.Count();; ++k) {
        bool stop = false;
        for (const char* name : kStoredNames) {
            key.Format("ctrl_%u_%s", k, name);
            if (!settings->Exists(key.CStr())) {
                stop = true;
                break;
            }
            settings->Remove(key.CStr());
        }
        if (stop) break;
    }
    settings->SetUInt(kCount, profiles.Count());
    for (uint32_t i = 0; i < profiles.Count(); ++i) profiles[i]->Save(i, *settings);
}

Profile* Profiles::Get(int index) const {
    return index >= 0 && static_cast<uint32_t>(index) < profiles.Count() ? profiles[static_cast<uint32_t>(index)]
                                                                         : nullptr;
}

Profile* Profiles::FindByName(const char* name) const {
    if (!name) return nullptr;
    for (Profile* p : profiles)
        if (p->Name().Equals(name)) return p;
    return nullptr;
}

Profile* Profiles::FindByController(uint32_t deviceId) const {
    for (Profile* p : profiles)
        if (p->UsesController(deviceId)) return p;
    return nullptr;
}

Orvel::StringDynA Profiles::FreeName(const char* nameFormat, uint32_t number) const {
    Orvel::StringDynA name;
    for (uint32_t tries = 0; tries <= kMaxProfiles; ++tries, ++number) {
        name.Format(nameFormat, number);
        if (!FindByName(name.CStr())) return name;
    }
    name.Clear();
    return name;
}

Profile* Profiles::Append(int keyBlock, const char* name) {
    if (!inputMapper || profiles.Count() >= kMaxProfiles) return nullptr;
    auto made = std::make_unique<Profile>(profiles.Count(), *inputMapper, nullptr, keyBlock);
    Profile* p = made.get();
    if (!profiles.Add(std::move(made))) return nullptr;
    p->SetName(name);
    return p;
}

uint32_t Profiles::AdoptNewControllers(const char* nameFormat, Profile** out, uint32_t outSize) {
    if (!inputMapper || !nameFormat) return 0;
    if (outSize > kMaxAdoptedPerFrame) outSize = kMaxAdoptedPerFrame;
    uint32_t made = 0;
    for (uint32_t i = 0; i < inputMapper->LooseButtonCount() && made < outSize; ++i) {
        const Orvel::LooseButton* press = inputMapper->LooseButtonAt(i);
        // A held button is no new press; a controller someone has set up is theirs,
        // even when the button is not one of their actions.
        if (!press || !press->fresh || press->binding.source != Orvel::InputSourceButton ||
            FindByController(press->binding.deviceId))
            continue;
        const Orvel::StringDynA name = FreeName(nameFormat, press->controller > 0 ? press->controller : 1);
        if (name.IsEmpty()) continue;
        Profile* p = Append(0, name.CStr());
        if (!p) break;
        p->BindController(press->binding.deviceId, press->controller, press->padLayout);
        out[made++] = p;
    }
    if (made > 0) Save();
    return made;
}

uint32_t Profiles::AdoptKeyBlocks(const char* nameFormat, Profile** out, uint32_t outSize) {
    if (!inputMapper || !nameFormat) return 0;
    if (outSize > kMaxAdoptedPerFrame) outSize = kMaxAdoptedPerFrame;
    uint32_t made = 0;
    for (uint32_t i = 0; i < inputMapper->LooseButtonCount() && made < outSize; ++i) {
        const Orvel::LooseButton* press = inputMapper->LooseButtonAt(i);
        if (!press || !press->fresh || press->binding.source != Orvel::InputSourceKey) continue;
        for (int block = 0; block < Profile::kKeyBlocks; ++block) {
            const uint32_t code = press->binding.code;
            if (code != Profile::BlockKey(block, ActionPrimary) && code != Profile::BlockKey(block, ActionSecondary))
                continue;
            // A block whose keys someone has taken, even one of them, is theirs.
            if (KeyBlockUsed(block)) break;
            const Orvel::StringDynA name = FreeName(nameFormat, static_cast<uint32_t>(block) + 1);
            if (name.IsEmpty()) break;
            if (Profile* p = Append(block, name.CStr())) out[made++] = p;
            break;
        }
    }
    if (made > 0) Save();
    return made;
}

bool Profiles::KeyBlockUsed(int block) const {
    for (const Profile* p : profiles)
        for (int a = 0; a < ActionCount; ++a) {
            const Orvel::InputTrigger* t = p->Trigger(a);
            if (!t || t->binding.source != Orvel::InputSourceKey) continue;
            for (int b = 0; b < ActionCount; ++b)
                if (t->binding.code == Profile::BlockKey(block, b)) return true;
        }
    return false;
}

int Profiles::FreeKeyBlock() const {
    for (int block = 0; block < Profile::kKeyBlocks; ++block)
        if (!KeyBlockUsed(block)) return block;
    return -1;
}

int Profiles::FindOrAddUnnamed() {
    for (uint32_t i = 0; i < profiles.Count(); ++i)
        if (profiles[i]->Name().IsEmpty()) return static_cast<int>(i);
    return AddUnnamed();
}

int Profiles::AddUnnamed() {
    // A new profile: what the settings still hold for this index belonged to
    // a profile deleted since the last save. After removals the index alone
    // may pick keys a moved profile still uses: it takes the first block
    // nobody uses.
    if (!Append(FreeKeyBlock(), "")) return -1;
    return static_cast<int>(profiles.Count() - 1);
}

void Profiles::Remove(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= profiles.Count()) return;
    profiles.RemoveAt(static_cast<uint32_t>(index));
    for (uint32_t j = static_cast<uint32_t>(index); j < profiles.Count(); ++j) profiles[j]->Reindex(j);
    if (profiles.Count() == 0) FindOrAddUnnamed();
}

bool Profiles::ToiletPressed() const { return toiletTrigger && toiletTrigger->IsPressed(); }

}  // namespace GAME
