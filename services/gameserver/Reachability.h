// Whether a listed game can be reached from outside: when a host announces
// its game, the service tries once to connect back to the address the
// announcement came from, at the port it announced, and keeps the outcome
// for the host's lobby and the list of games.
//
// It can never be turned against anybody else: it connects only to the
// address a request came from, once per game and minute at most (a renewal
// within the minute gets the outcome kept), with one bounded attempt, and no
// more than a few at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace GameServer {

enum class Reach {
    Unknown,     // not checked (checks off, or too many on their way)
    Reachable,   // the connection was taken
    Refused,     // the address answered that nothing listens at the port
    NoAnswer,    // nothing answered within the wait (a router that drops it)
    Unroutable,  // the address cannot be reached at all
};

// The word of an outcome in the service's answers: "yes", "no refused",
// "no no-answer", "no unroutable", "unknown".
const char* ReachWords(Reach reach);

struct ReachLimits {
    int waitMs = 1500;                // one attempt's wait; 0 turns the checks off
    int64_t minIntervalSeconds = 60;  // one check per game and this long at most
    int maxInFlight = 2;              // checks on their way at once (each holds one of the service's threads)
    size_t maxKept = 10000;           // outcomes kept (the oldest go first)
};

class ReachabilityChecker {
public:
    explicit ReachabilityChecker(const ReachLimits& limits = ReachLimits());

    // The outcome for the game `key` hosted at address:port (a dotted IPv4
    // address as the service saw the request come), checked now unless the
    // same game at the same place was checked within the interval.
    Reach Check(const std::string& key, const std::string& address, int port, int64_t now);
    // The last outcome kept for the game (Unknown when none).
    Reach Last(const std::string& key) const;
    void Forget(const std::string& key);

    // One connection attempt with a bounded wait.
    static Reach Probe(const std::string& address, int port, int waitMs);

private:
    struct Entry {
        std::string address;
        int port = 0;
        int64_t checkedAt = 0;
        Reach reach = Reach::Unknown;
    };
    void Keep(const std::string& key, const Entry& entry);

    ReachLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> kept_;
    int inFlight_ = 0;
};

}  // namespace GameServer
