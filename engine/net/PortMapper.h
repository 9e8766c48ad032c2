#pragma once
// Opens a hosted game's TCP port on the home router, beside the frame loop.
//
// A host behind a router's NAT cannot be reached from outside until the
// router forwards its port. Start asks the router for a mapping of the local
// port: NAT-PMP first (libnatpmp), then UPnP IGD (miniupnpc), each with a
// short bounded wait. The mapping is asked for a lease of minutes and renewed
// at half of what the router grants, for as long as it is wanted; Stop removes
// it. A program that crashes leaves it to run out by its lease.
//
// Everything that talks to the router runs on a worker thread of its own. The
// frame loop only reads what the worker found (Poll copies it under a lock the
// worker holds just while it writes a result, never while it waits for the
// router), and Stop only tells the worker to remove the mapping and end: the
// removal goes on beside whatever the program does next, and a program that
// ends gives it a bounded time (AwaitRemoval).
//
// What a router answers is outside input: an address is taken only as a
// dotted IPv4 address, a port only within 1..65535, a lease within bounds.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/TString.h"

namespace Orvel {

class PortMapper {
public:
    // The lease asked for: a mapping left by a crash goes after this long.
    static constexpr uint32_t kLeaseSeconds = 600;
    // A granted lease is renewed at half its length, never sooner than this.
    static constexpr uint32_t kMinRenewSeconds = 2;
    // A mapping that could not be renewed is asked for again this often.
    static constexpr uint32_t kRetrySeconds = 30;
    // How long the router is given to answer NAT-PMP (its requests are sent
    // again within this time), and to answer the UPnP search.
    static constexpr uint32_t kNatPmpWaitMs = 1000;
    static constexpr uint32_t kUpnpSearchMs = 700;
    // What the mapping is called in the router's list.
    static constexpr const char* kDescription = "Detonaut";
    // Set to "0" in the environment, no router is ever asked (the test
    // programs set it, so that nothing of theirs leaves the machine).
    static constexpr const char* kEnvironmentVariable = "DETONAUT_PORT_MAPPING";

    enum class State : uint8_t {
        Off,      // nothing asked (or it was stopped)
        Working,  // the router is being asked
        Mapped,   // the router forwards the port
        Failed,   // no router opened it (Why says what happened)
    };
    enum class Way : uint8_t { None, NatPmp, Upnp };
    enum class Failure : uint8_t {
        None,
        NoAnswer,  // neither NAT-PMP nor UPnP answered
        Refused,   // a router answered but did not open the port
        Disabled,  // the environment forbids asking (kEnvironmentVariable)
    };

    // What is known of the mapping.
    struct Outcome {
        State state = State::Off;
        Way way = Way::None;
        Failure why = Failure::None;
        uint16_t localPort = 0;
        // As the router names them: the external port may differ from the local one.
        StringDynA externalAddress;  // dotted IPv4, empty when the router did not say
        uint16_t externalPort = 0;
        uint32_t leaseSeconds = 0;  // granted (0: the router's mapping has no end)
    };

    PortMapper();
    // Stops, gives the removal AwaitRemoval's time, and leaves what is left
    // of it to end with the process.
    ~PortMapper();
    PortMapper(const PortMapper&) = delete;
    PortMapper& operator=(const PortMapper&) = delete;

    // Asks for a mapping of this local TCP port (a mapping asked for before is
    // stopped first). Returns at once.
    void Start(uint16_t localPort);
    // The mapping is no longer wanted: it is removed beside the frame loop.
    // Returns at once; Poll says Off from now on.
    void Stop();
    // Takes over what the worker found (never waits for the router).
    const Outcome& Poll();
    const Outcome& Last() const { return last; }
    bool Started() const { return job != nullptr; }
    // Waits at most ms for stopped mappings to be removed (a program that
    // ends); true when every one is done.
    bool AwaitRemoval(uint32_t ms);
    // Whether the environment allows asking a router at all.
    static bool Allowed();

    // A dotted IPv4 address of four decimal numbers 0..255, as a router's
    // answer must give it (copied to out); false for anything else.
    static bool TakeAddress(const char* text, size_t maxLength, StringDynA& out);
    // A port number 1..65535 as text (a UPnP answer): 0 for anything else.
    static uint16_t TakePort(const char* text, size_t maxLength);
    // When a lease granted for this many seconds is renewed, in seconds from
    // the grant (0 seconds: a lease without end, never renewed; returns 0).
    static uint32_t RenewAfter(uint32_t leaseSeconds);

    struct Job;

private:
    struct Retired;
    void Reap();

    std::shared_ptr<Job> job;
    std::thread worker;
    // Stopped workers removing their mapping.
    std::vector<std::unique_ptr<Retired>> retired;
    Outcome last;
};

}  // namespace Orvel
