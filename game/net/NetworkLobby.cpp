#include "NetworkLobby.h"

#include <cstring>

#include "engine/core/NameId.h"
#include "engine/core/Utf8.h"

namespace GAME {

namespace {

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 73244475u;
    x ^= x >> 16;
    x *= 73244475u;
    x ^= x >> 16;
    return x;
}

}  // namespace

void NetworkGame_ColorAssignment::Free() {
    owner = 0;
    profile = 0;
    input = ProfileInput();
    key = 0;
    name.Clear();
}

void NetworkLobby::CopyName(Orvel::StringDynA& out, const char* text) {
    if (!text) text = "";
    const size_t n = std::strlen(text);
    // Only the part within the limit is looked at (the text may be long).
    const uint32_t seen = static_cast<uint32_t>(n > kMaxNameLength ? kMaxNameLength + 1 : n);
    out.Set(text, static_cast<int>(Orvel::Utf8BytesWithin(text, seen, kMaxNameLength)));
}

uint32_t NetworkLobby::SlotKey(const char* name, int32_t owner, uint16_t profile) {
    return Mix(Orvel::HashName(name) + static_cast<uint32_t>(owner)) + profile;
}

void NetworkLobby::FreeAll() {
    for (int i = 0; i < kSlots; ++i) {
        slots[i].Free();
        slots[i].slotIndex = static_cast<uint8_t>(i);
    }
}

void NetworkLobby::Claim(int slot, int32_t owner, uint16_t profile, const char* name) {
    if (slot < 0 || slot >= kSlots || owner == 0) return;
    NetworkGame_ColorAssignment& s = slots[slot];
    if (s.owner == owner && s.profile == profile) {
        s.Free();  // a second claim gives the slot back
    } else if (s.IsFree()) {
        s.owner = owner;
        s.profile = profile;
        CopyName(s.name, name);
        s.key = SlotKey(s.name.CStr(), owner, profile);
        s.input = ProfileInput();
    }
    // Whatever the claim did (took the slot, gave it back, or found it
    // someone else's), the profile keeps no other slot.
    for (int i = 0; i < kSlots; ++i)
        if (i != slot && slots[i].owner == owner && slots[i].profile == profile) slots[i].Free();
}

bool NetworkLobby::Owns(int32_t owner) const {
    if (owner == 0) return false;
    for (const NetworkGame_ColorAssignment& s : slots)
        if (s.owner == owner) return true;
    return false;
}

const NetworkGame_ColorAssignment& NetworkLobby::Slot(int slot) const {
    static const NetworkGame_ColorAssignment none;
    return slot >= 0 && slot < kSlots ? slots[slot] : none;
}

void NetworkLobby::StandStill(int32_t owner) {
    for (NetworkGame_ColorAssignment& s : slots)
        if (s.owner == owner) s.input = ProfileInput();
}

void NetworkLobby::WriteSlots(Orvel::NetworkData& data) const {
    for (const NetworkGame_ColorAssignment& s : slots) {
        data.PutInt(s.owner);
        data.PutU16(s.profile);
        data.PutString(s.name);
    }
}

void NetworkLobby::ReadSlots(Orvel::NetworkData& data) {
    // Read over the slots as they are: a short chunk changes what arrived
    // and keeps the rest (a name cut short reads as empty).
    NetworkGame_ColorAssignment next[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        next[i].owner = slots[i].owner;
        next[i].profile = slots[i].profile;
        next[i].name = slots[i].name;
    }
    for (NetworkGame_ColorAssignment& n : next) {
        data.GetInt(n.owner);
        data.GetU16(n.profile);
        data.GetStringCut(n.name, kMaxNameLength);
    }
    for (int i = 0; i < kSlots; ++i) {
        NetworkGame_ColorAssignment& s = slots[i];
        if (s.owner != next[i].owner || s.profile != next[i].profile) s.input = ProfileInput();
        s.owner = next[i].owner;
        s.profile = next[i].profile;
        s.name = next[i].name;
        s.slotIndex = static_cast<uint8_t>(i);
        s.key = s.owner ? SlotKey(s.name.CStr(), s.owner, s.profile) : 0;
    }
}

void NetworkLobby::WriteList(Orvel::NetworkData& data, const Orvel::StringDynA& hostNick,
                             const std::vector<const Orvel::StringDynA*>& clientNames) {
    data.PutByte(static_cast<uint8_t>(clientNames.size() + 1));
    data.PutString(hostNick);
    for (const Orvel::StringDynA* name : clientNames) data.PutString(*name);
}

bool NetworkLobby::ReadList(Orvel::NetworkData& data, std::vector<Orvel::StringDynA>& names) {
    uint8_t count = 0;
    if (!data.GetByte(count)) return false;
    names.clear();
    for (uint32_t i = 0; i < count; ++i) {
        Orvel::StringDynA name;
        data.GetStringCut(name, kMaxNameLength);               // a name that did not arrive is empty
        if (i > static_cast<uint32_t>(kMaxClients)) continue;  // read past, as every peer reads the list
        names.push_back(name);
    }
    return true;
}

}  // namespace GAME
