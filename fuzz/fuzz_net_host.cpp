// A joined machine's bytes arrive at the host: any stream of messages is read
// and processed the way a host does every frame, between frames of the lobby,
// the colour selection, the level selection and the match. Whatever arrives,
// the host stays within its slots and its one client, and the run ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "NetFuzz.h"
#include "engine/core/Settings.h"
#include "engine/net/Socket.h"
#include "game/match/MatchRules.h"
#include "game/net/NetworkGame.h"

using net_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What fits in the socket's buffer: the writer must not wait for the reader.
    if (size > 65536) return 0;
    Orvel::Settings settings;
    GAME::RegisterMatchSettings(settings);
    net_fuzz::Listener listener(false, 0xBF, 0);
    GAME::NetworkGame host;
    host.SetListener(&listener);
    host.SetVersion(1);
    host.ClaimSlot(0, 0, "Host's pad");

    Orvel::Socket writer;
    auto end = std::make_unique<Orvel::Socket>();
    Check(Orvel::Socket::MakePair(writer, *end));
    Check(writer.SendAll(data, static_cast<uint32_t>(size)));
    // Closed: every message that is whole is read, then the stream ends (a
    // partial message at the end fails at once instead of waiting).
    writer.Close();
    GAME::NetworkGameTestAccess::MakeHost(host, settings, std::move(end));
    const int32_t clientId = host.Client(0).id;

    static const int32_t states[] = {GAME::StateNetLobby, GAME::StateColorSelect, GAME::StateLevelSelect,
                                     GAME::StateInGame};
    for (int frame = 0; frame < 16 && host.ClientCount() > 0; ++frame) {
        listener.current = states[frame % 4];
        host.ReceiveAll();
        host.CheckHostAlone();
        host.SendLocalInputs();
        host.FrameSync(Orvel::Fixed::FromRaw(1092));
        host.ReportStateHash(1, frame * 30, 0x12345678u);
        host.SendStateData(listener.current, -1, states[(frame + 1) % 4]);
        host.Flush();
        Check(host.ClientCount() <= 1);
        for (int s = 0; s < GAME::NetworkGame::kSlots; ++s) {
            const int32_t owner = host.Slot(s).owner;
            Check(owner == 0 || owner == GAME::NetworkGame::kHostId || owner == clientId);
            Check(host.Slot(s).name.Length() <= GAME::NetworkGame::kMaxNameLength);
            Check(host.Slot(s).slotIndex == s);
        }
    }
    // The stream was closed: the client is gone by now.
    Check(host.ClientCount() == 0);
    return 0;
}
