/*
 * Queues connect-back checks and keeps their outcomes per game key. Request, under the mutex,
 * records the address, port and time in kept_ and appends a delayed Job to waiting_. A single
 * worker thread, started by the first Request, takes the jobs in order and sleeps until each is
 * due. It probes without the lock and writes the outcome back only if the game's entry still names
 * the same address and port. Last and Forget read and drop entries; the destructor stops and joins
 * the worker.
 */
#include "services/gameserver/Reachability.h"
#include "services/gameserver/NetAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace GameServer {

const char* ReachWords(Reach reach) {
    switch (reach) {
        case Reach::Reachable: return "yes";
        case Reach::Refused: return "no refused";
        case Reach::NoAnswer: return "no no-answer";
        case Reach::Unroutable: return "no unroutable";
        case Reach::Unknown: break;
    }
    return "unknown";
}

ReachabilityChecker::ReachabilityChecker(const ReachLimits& limits) : limits_(limits) {}

ReachabilityChecker::~ReachabilityChecker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

Reach ReachabilityChecker::Request(const std::string& key, const std::string& address, int port, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (limits_.waitMs <= 0 || stopping_) return Reach::Unknown;
    auto it = kept_.find(key);
    // An outcome kept for another address or port counts for nothing, so the game starts over at
    // Unknown.
    const bool samePlace = it != kept_.end() && it->second.address == address && it->second.port == port;
    const Reach known = samePlace ? it->second.reach : Reach::Unknown;
    // Example with a 60 s interval: a game checked at 100 gets the kept outcome at 130 with no new
    // check, and is queued again at 160. A clock that went back below checkedAt also queues.
    if (samePlace && now >= it->second.checkedAt && now - it->second.checkedAt < limits_.minIntervalSeconds)
        return known;
    // With the queue full nothing is recorded, so the next announcement tries again.
    if (waiting_.size() >= limits_.maxWaiting) return known;
    // Taken now: announcements meanwhile wait for this check.
    Entry entry;
    entry.address = address;
    entry.port = port;
    // Stamping checkedAt now, before the probe, makes later announcements within the interval
    // return early instead of queuing duplicate checks.
    entry.checkedAt = now;
    entry.reach = known;
    Keep(key, entry);
    Job job;
    job.key = key;
    job.address = address;
    job.port = port;
    job.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.delayMs);
    waiting_.push_back(job);
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    wake_.notify_all();
    return known;
}

void ReachabilityChecker::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        const Job job = waiting_.front();
        // Its time, unless the service stops meanwhile.
        if (wake_.wait_until(lock, job.due, [this] { return stopping_; })) return;
        waiting_.pop_front();
        // A probe can take up to waitMs, so the lock is released meanwhile; the destructor's join
        // then waits for a running probe to finish.
        lock.unlock();
        const Reach reach = Probe(job.address, job.port, limits_.waitMs);
        lock.lock();
        // The game may have ended or moved meanwhile.
        auto it = kept_.find(job.key);
        if (it != kept_.end() && it->second.address == job.address && it->second.port == job.port)
            it->second.reach = reach;
    }
}

Reach ReachabilityChecker::Last(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kept_.find(key);
    return it == kept_.end() ? Reach::Unknown : it->second.reach;
}

void ReachabilityChecker::Forget(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.erase(key);
}

void ReachabilityChecker::Keep(const std::string& key, const Entry& entry) {
    auto it = kept_.find(key);
    if (it != kept_.end()) {
        it->second = entry;
        return;
    }
    // With maxKept zero nothing is stored, so Last stays Unknown.
    if (limits_.maxKept == 0) return;
    if (kept_.size() >= limits_.maxKept) {
        // The oldest outcome goes.
        auto oldest = kept_.begin();
        for (auto e = kept_.begin(); e != kept_.end(); ++e)
            if (e->second.checkedAt < oldest->second.checkedAt) oldest = e;
        kept_.erase(oldest);
    }
    kept_.emplace(key, entry);
}

Reach ReachabilityChecker::Probe(const std::string& address, int port, int waitMs) {
    if (port < 1 || port > 65535) return Reach::Unroutable;
    sockaddr_storage target{};
    const socklen_t length = ToSocketAddress(address, port, &target);
    if (length == 0) return Reach::Unroutable;
    const int fd = socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Reach::Unknown;
    Reach reach = Reach::Reachable;
    // A connect that succeeds at once counts as Reachable; any immediate error other than refusal
    // counts as Unroutable.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), length) != 0) {
        if (errno != EINPROGRESS) {
            reach = errno == ECONNREFUSED ? Reach::Refused : Reach::Unroutable;
        } else {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                // An interrupted poll restarts with the full wait.
                ready = poll(&p, 1, waitMs);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                reach = Reach::NoAnswer;
            } else {
                int error = 0;
                socklen_t size = sizeof error;
                if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = EIO;
                reach = error == 0              ? Reach::Reachable
                        : error == ECONNREFUSED ? Reach::Refused
                        : error == ETIMEDOUT    ? Reach::NoAnswer
                                                : Reach::Unroutable;
            }
        }
    }
    close(fd);
    return reach;
}

}  // namespace GameServer
