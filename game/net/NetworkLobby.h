#pragma once
// The lobby and the ten player slots of a network game: who steers which
// slot, the rules of claiming one, and the lobby's two messages as the wire
// holds them (the lobby list, chunk 6, and the slots, chunk 8).
//
// Both sides keep the slots: the host changes them by the claims it takes
// and sends them whole while the slot selection is shown; a client reads
// them over its own, so a chunk cut short changes only what arrived.
#include <cstdint>
#include <vector>

#include "engine/core/TString.h"
#include "engine/net/NetworkData.h"
#include "game/match/MatchTypes.h"

namespace GAME {

// One player slot of a network game.
struct NetworkGame_ColorAssignment {
    int32_t owner = 0;      // id of the machine that steers it: 1 the host, 0 free
    uint16_t profile = 0;   // index of the owner's local profile
    uint8_t slotIndex = 0;  // 0..9
    ProfileInput input;
    uint32_t key = 0;  // mix(NameId(name) + owner) + profile
    Orvel::StringDynA name;

    bool IsFree() const { return owner == 0; }
    void Free();
};

class NetworkLobby {
public:
    static constexpr int kSlots = 10;
    static constexpr int kMaxClients = 9;
    // Longest nick, game name, password and profile name taken from a peer.
    static constexpr uint32_t kMaxNameLength = 64;

    NetworkLobby() { FreeAll(); }

    // At most kMaxNameLength bytes, cut before a UTF-8 sequence rather than
    // in it (a peer refuses longer names); null reads as empty.
    static void CopyName(Orvel::StringDynA& out, const char* text);
    // The slot's key for this name, owner and profile.
    static uint32_t SlotKey(const char* name, int32_t owner, uint16_t profile);

    // Every slot free, each knowing its index.
    void FreeAll();
    // A claim of `slot` by a profile of `owner`: a free slot is taken, a slot
    // the profile holds is given back, someone else's stays theirs; whatever
    // it did, the profile keeps no other slot. A bad slot or owner 0 changes
    // nothing.
    void Claim(int slot, int32_t owner, uint16_t profile, const char* name);
    // The machine steers a slot (never for id 0).
    bool Owns(int32_t owner) const;
    // The slot by index (a free one for a bad index).
    const NetworkGame_ColorAssignment& Slot(int slot) const;
    NetworkGame_ColorAssignment& At(int slot) { return slots[slot]; }
    // The owner's players stay in the match but stand still from now on.
    void StandStill(int32_t owner);

    // Chunk 8's body: ten times int owner, u16 profile, string name.
    void WriteSlots(Orvel::NetworkData& data) const;
    // Reads chunk 8 over the slots as they are; a slot whose owner or profile
    // changes loses its input.
    void ReadSlots(Orvel::NetworkData& data);

    // Chunk 6's body: byte count, then the names (the host's nick first).
    static void WriteList(Orvel::NetworkData& data, const Orvel::StringDynA& hostNick,
                          const std::vector<const Orvel::StringDynA*>& clientNames);
    // The names of chunk 6, at most kMaxClients + 1 kept (the rest are read
    // past, as every peer reads the list); false when the count did not arrive.
    static bool ReadList(Orvel::NetworkData& data, std::vector<Orvel::StringDynA>& names);

private:
    NetworkGame_ColorAssignment slots[kSlots];
};

}  // namespace GAME
