#pragma once
// What both session fuzz targets need: a session made host or client on one
// end of a socket pair (no listening, no hello), a check that stops the run,
// and screens that report the state they show and give each local profile a
// fixed input.
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/Settings.h"
#include "engine/net/Socket.h"
#include "game/net/NetworkGame.h"

namespace GAME {

struct NetworkGameTestAccess {
    // A joined client; its connection is left for the caller to pair.
    static Orvel::Socket& MakeClient(NetworkGame& g, Orvel::Settings& s) {
        g.settings = &s;
        g.isClient = g.connected = true;
        return g.transport.socket;
    }
    // A host whose one client is the given end of a socket pair.
    static void MakeHost(NetworkGame& g, Orvel::Settings& s, std::unique_ptr<Orvel::Socket> end) {
        g.settings = &s;
        g.isHost = g.connected = true;
        g.myId = NetworkGame::kHostId;
        std::unique_ptr<NetworkGameClient> c(new NetworkGameClient);
        c->socket = std::move(end);
        c->id = ++g.nextClientId;
        c->greeted = true;  // a client that has joined: its first hello is behind it
        g.transport.clients.push_back(std::move(c));
    }
};

}  // namespace GAME

namespace net_fuzz {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The screens of a fuzzed session. A profile's input is its index under
// `inputMask` with `inputExtra` added. A client follows the host's switches
// (each must name a screen a client can show); a host's target sets
// `current` itself and ignores them.
class Listener : public GAME::NetworkGameListener {
public:
    Listener(bool followSwitches, int32_t inputMask, int32_t inputExtra)
        : followSwitches(followSwitches), inputMask(inputMask), inputExtra(inputExtra) {}

    void SwitchToState(int32_t id) override {
        if (!followSwitches) return;
        Check(id >= 0 && id < GAME::kStateIdCount && id != GAME::StateHostNetGame);
        current = id;
    }
    GAME::ProfileInput ReadProfileInput(int32_t profile) override {
        GAME::ProfileInput in;
        in.bits = inputExtra | (profile & inputMask);
        return in;
    }
    void StateIds(int32_t& c, int32_t& s, int32_t& n) const override {
        c = current;
        s = -1;
        n = -1;
    }
    int32_t current = GAME::StateNetLobby;

private:
    bool followSwitches;
    int32_t inputMask;
    int32_t inputExtra;
};

}  // namespace net_fuzz
