// The lobby and slots on their own, without a session around them: the
// rules of claiming, and the lobby's two chunks read whole and cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/NetworkData.h"
#include "game/net/NetworkLobby.h"

namespace {

using GAME::NetworkLobby;

void ForReading(Orvel::NetworkData& d) {
    d.WriteHeader();
    d.Rewind();
    d.SetWriting(false);
}

// The owners of the ten slots as a text: '.' free, else owner and profile ("1a" owner 1 profile 0).
std::string Owners(const NetworkLobby& lobby) {
    std::string out;
    for (int i = 0; i < NetworkLobby::kSlots; ++i) {
        const auto& s = lobby.Slot(i);
        if (s.IsFree())
            out += ". ";
        else
            out += std::to_string(s.owner) + static_cast<char>('a' + s.profile) + " ";
    }
    return out;
}

TEST(Lobby, ClaimRules) {
    struct Claim {
        int slot;
        int32_t owner;
        uint16_t profile;
    };
    const struct {
        const char* what;
        std::vector<Claim> claims;
        const char* owners;
    } kCases[] = {
        {"a free slot is taken", {{3, 1, 0}}, ". . . 1a . . . . . . "},
        {"a second claim gives it back", {{3, 1, 0}, {3, 1, 0}}, ". . . . . . . . . . "},
        {"someone else's stays theirs", {{3, 1, 0}, {3, 2, 0}}, ". . . 1a . . . . . . "},
        {"another profile of the owner is someone else too", {{3, 1, 0}, {3, 1, 1}}, ". . . 1a . . . . . . "},
        {"a profile moves to its new slot", {{3, 1, 0}, {5, 1, 0}}, ". . . . . 1a . . . . "},
        {"a failed claim still frees the profile's slot", {{3, 2, 0}, {5, 1, 0}, {3, 1, 0}}, ". . . 2a . . . . . . "},
        {"profiles of one owner hold a slot each", {{0, 1, 0}, {1, 1, 1}, {2, 3, 0}}, "1a 1b 3a . . . . . . . "},
        {"owner 0 and bad slots change nothing",
         {{4, 1, 0}, {4, 0, 0}, {-1, 1, 0}, {10, 1, 0}},
         ". . . . 1a . . . . . "},
    };
    for (const auto& c : kCases) {
        NetworkLobby lobby;
        for (const Claim& claim : c.claims) lobby.Claim(claim.slot, claim.owner, claim.profile, "name");
        EXPECT_EQ(Owners(lobby), c.owners) << c.what;
    }
}

TEST(Lobby, AClaimNamesAndKeysTheSlotAndOwnsCountsIt) {
    NetworkLobby lobby;
    const std::string longName(NetworkLobby::kMaxNameLength + 10, 'x');
    lobby.Claim(2, 4, 1, longName.c_str());
    const auto& s = lobby.Slot(2);
    EXPECT_EQ(s.name.Length(), NetworkLobby::kMaxNameLength);
    EXPECT_EQ(s.key, NetworkLobby::SlotKey(s.name.CStr(), 4, 1));
    EXPECT_NE(s.key, NetworkLobby::SlotKey(s.name.CStr(), 5, 1));
    EXPECT_EQ(s.slotIndex, 2);
    EXPECT_TRUE(lobby.Owns(4));
    EXPECT_FALSE(lobby.Owns(5));
    EXPECT_FALSE(lobby.Owns(0));
    EXPECT_TRUE(lobby.Slot(-1).IsFree());
    EXPECT_TRUE(lobby.Slot(10).IsFree());
}

// Chunk 8 read over the slots as they are: a chunk cut short changes what
// arrived; a slot that changes hands loses its input.
TEST(Lobby, SlotsReadWholeAndCutShort) {
    NetworkLobby host;
    host.Claim(0, 1, 0, "ann");
    host.Claim(7, 2, 3, "bob");
    Orvel::NetworkData whole;
    host.WriteSlots(whole);
    ForReading(whole);
    NetworkLobby client;
    client.Claim(9, 5, 0, "old");
    client.At(9).input.bits = 4;
    client.ReadSlots(whole);
    EXPECT_EQ(Owners(client), Owners(host));
    EXPECT_STREQ(client.Slot(7).name.CStr(), "bob");
    EXPECT_EQ(client.Slot(7).key, host.Slot(7).key);
    EXPECT_EQ(client.Slot(9).input.bits, 0);

    // Only slot 0's owner arrives: slot 0 becomes free, the others stay.
    Orvel::NetworkData cut;
    cut.PutInt(0);
    ForReading(cut);
    client.At(7).input.bits = 8;
    client.ReadSlots(cut);
    EXPECT_TRUE(client.Slot(0).IsFree());
    EXPECT_EQ(client.Slot(0).key, 0u);
    EXPECT_STREQ(client.Slot(0).name.CStr(), "");  // a name that did not arrive reads as empty
    EXPECT_EQ(client.Slot(7).owner, 2);
    EXPECT_EQ(client.Slot(7).input.bits, 8);
}

// Chunk 6: the host's nick first; more names than a game holds are read past.
TEST(Lobby, ListReadWholeAndBeyondTheCap) {
    Orvel::StringDynA host("host"), a("a"), b("b");
    Orvel::NetworkData d;
    NetworkLobby::WriteList(d, host, {&a, &b});
    ForReading(d);
    std::vector<Orvel::StringDynA> names;
    ASSERT_TRUE(NetworkLobby::ReadList(d, names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].CStr(), "host");
    EXPECT_STREQ(names[2].CStr(), "b");

    Orvel::NetworkData many;
    many.PutByte(12);
    for (int i = 0; i < 12; ++i) many.PutString(Orvel::StringDynA("n"));
    many.PutByte(0xAB);
    ForReading(many);
    ASSERT_TRUE(NetworkLobby::ReadList(many, names));
    EXPECT_EQ(names.size(), static_cast<size_t>(NetworkLobby::kMaxClients + 1));
    uint8_t after = 0;
    ASSERT_TRUE(many.GetByte(after));
    EXPECT_EQ(after, 0xAB);

    Orvel::NetworkData empty;
    ForReading(empty);
    names.assign(1, Orvel::StringDynA("kept"));
    EXPECT_FALSE(NetworkLobby::ReadList(empty, names));
    EXPECT_EQ(names.size(), 1u);
}

}  // namespace
