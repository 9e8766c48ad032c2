#pragma once
// The network's time limits, in one place.
//
// The silence limit decides when a peer counts as gone; the host's wait for
// its clients' answers in one frame is half of it, so that clients waiting
// for the host's next message outlast a host held by a client that stopped.
// The web time-out bounds each wait of a request to the game-server list or
// the update check.
//
// Tests that wait out a limit shorten it: within the process by the setters,
// in a program they start (the game, the headless peer) by the environment
// variables DETONAUT_NET_SILENCE_MS and DETONAUT_NET_WEB_MS, read once on
// first use. A value that is not a whole number of milliseconds within
// [kMinLimitMs, kMaxLimitMs] is refused with a message on stderr, and the
// default stays.
#include <cstdint>

#include "engine/core/TString.h"

namespace Orvel {
namespace NetLimits {

constexpr uint32_t kDefaultSilentPeerLimitMs = 10000;
constexpr uint32_t kDefaultWebTimeoutMs = 4000;
constexpr uint32_t kMinLimitMs = 100;
constexpr uint32_t kMaxLimitMs = 600000;
// How long SendAll waits for room at a peer that does not read, and a
// blocking Connect for its connection.
constexpr uint32_t kSendTimeoutMs = 10000;
constexpr uint32_t kConnectTimeoutMs = 10000;
// How long a connection to one address of a host may take before the next
// address is tried (the last one has kConnectTimeoutMs).
constexpr uint32_t kConnectAttemptMs = 3000;

constexpr const char* kSilenceVariable = "DETONAUT_NET_SILENCE_MS";
constexpr const char* kWebVariable = "DETONAUT_NET_WEB_MS";

// A peer that has sent nothing for this long counts as gone.
uint32_t SilentPeerLimitMs();
// How long a host waits in one frame for the answers of its clients.
uint32_t AnswerLimitMs();
// The web client's wait for the connection, and for the server while it answers.
uint32_t WebTimeoutMs();

// For this process, overriding the environment; 0 goes back to what the
// environment or the default gives. False (nothing changed) outside the range.
bool SetSilentPeerLimitMs(uint32_t ms);
bool SetWebTimeoutMs(uint32_t ms);

// A limit as text (an environment variable's value): its value when it is a
// whole decimal number of milliseconds within the range; otherwise the
// fallback, with the reason in `error` (left empty when there is no text).
uint32_t ParseLimitMs(const char* name, const char* text, uint32_t fallback, StringDynA& error);

}  // namespace NetLimits
}  // namespace Orvel
