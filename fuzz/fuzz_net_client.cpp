// The host's bytes arrive at a client: any stream of messages is read and
// processed the way a client does every frame, and what it queued is taken
// the way the match takes it. Whatever arrives, the client's lists stay
// within their caps, and a broken stream ends the session instead of a wait.
#include <cstddef>
#include <cstdint>

#include "NetFuzz.h"
#include "engine/core/Settings.h"
#include "engine/net/Socket.h"
#include "game/match/MatchRules.h"
#include "game/net/NetworkGame.h"

using net_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    Orvel::Settings settings;
    GAME::RegisterMatchSettings(settings);
    net_fuzz::Listener listener(true, 0x0F, GAME::InputPrimary);
    GAME::NetworkGame client;
    client.SetListener(&listener);
    client.SetVersion(1);

    Orvel::Socket writer;
    Check(Orvel::Socket::MakePair(writer, GAME::NetworkGameTestAccess::MakeClient(client, settings)));
    Check(writer.SendAll(data, static_cast<uint32_t>(size)));
    writer.Close();

    uint32_t frames = 0;
    for (int frame = 0; frame < 4096 && client.IsActive(); ++frame) {
        client.ReceiveAll();
        Check(client.ClientCount() <= GAME::NetworkGame::kMaxClients);
        Check(client.HostNick().Length() <= GAME::NetworkGame::kMaxNameLength);
        Check(client.Rules().schemeFile.Length() <= GAME::NetworkGame_MapAndRules::kMaxSchemeFileLength);
        for (int s = 0; s < GAME::NetworkGame::kSlots; ++s)
            Check(client.Slot(s).name.Length() <= GAME::NetworkGame::kMaxNameLength);
        // The match takes everything in order: frames, and round starts when they are next.
        Orvel::Fixed step;
        GAME::ProfileInput inputs[GAME::NetworkGame::kSlots];
        for (;;) {
            if (client.NextFrame(step, inputs)) {
                ++frames;
                client.ReportStateHash(1, static_cast<int32_t>(frames), frames);
                continue;
            }
            if (!client.TakeRoundStart()) break;
        }
        Check(client.QueuedFrames() == 0);
        client.Flush();
    }
    // The stream was closed: the session has ended by now.
    Check(!client.IsActive());
    return 0;
}
