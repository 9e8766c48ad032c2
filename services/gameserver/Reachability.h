// Whether a listed game can be reached from outside: when a host announces
// its game, the service tries once to connect back to the address the
// announcement came from, at the port it announced, and keeps the outcome
// for the host's next announcements and the list of games.
//
// The attempt is made a moment after the announcement, on a thread of its
// own: a host listens (and its router maps the port) only once the list has
// taken its game, and no request of the service ever waits for it. The first
// answer says "unknown"; a host that wants to know asks again a few seconds
// later (the game does).
//
// It can never be turned against anybody else: it connects only to the
// address a request came from, once per game and minute at the most (a
// renewal within the minute gets the outcome kept), with one bounded
// attempt, and a bounded number waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace GameServer {

enum class Reach {
    Unknown,     // not checked (yet, or checks off, or too many waiting)
    Reachable,   // the connection was taken
    Refused,     // the address answered that nothing listens at the port
    NoAnswer,    // nothing answered within the wait (a router that drops it)
    Unroutable,  // the address cannot be reached at all
};

// The words of an outcome in the service's answers: "yes", "no refused",
// "no no-answer", "no unroutable", "unknown".
const char* ReachWords(Reach reach);

struct ReachLimits {
    int waitMs = 1500;                // one attempt's wait; 0 turns the checks off
    int delayMs = 2000;               // from the announcement to the attempt
    int64_t minIntervalSeconds = 60;  // one check per game and this long at the most
    size_t maxWaiting = 64;           // checks waiting for their turn
    size_t maxKept = 10000;           // outcomes kept (the oldest go first)
};

class ReachabilityChecker {
public:
    explicit ReachabilityChecker(const ReachLimits& limits = ReachLimits());
    ~ReachabilityChecker();
    ReachabilityChecker(const ReachabilityChecker&) = delete;
    ReachabilityChecker& operator=(const ReachabilityChecker&) = delete;

    // The outcome kept for the game `key` hosted at address:port (an IPv4
    // or IPv6 address as the service saw the request come); a check is queued
    // unless the same game at the same place was checked within the interval.
    Reach Request(const std::string& key, const std::string& address, int port, int64_t now);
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
    struct Job {
        std::string key, address;
        int port = 0;
        std::chrono::steady_clock::time_point due;
    };
    void Keep(const std::string& key, const Entry& entry);
    void Work();

    ReachLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<std::string, Entry> kept_;
    std::deque<Job> waiting_;
    bool stopping_ = false;
    std::thread worker_;  // started with the first check
};

}  // namespace GameServer
