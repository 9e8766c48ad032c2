#include "services/gameserver/Reachability.h"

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

Reach ReachabilityChecker::Check(const std::string& key, const std::string& address, int port, int64_t now) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (limits_.waitMs <= 0) return Reach::Unknown;
        auto it = kept_.find(key);
        if (it != kept_.end() && it->second.address == address && it->second.port == port &&
            now - it->second.checkedAt < limits_.minIntervalSeconds && now >= it->second.checkedAt)
            return it->second.reach;
        if (inFlight_ >= limits_.maxInFlight) return it != kept_.end() ? it->second.reach : Reach::Unknown;
        ++inFlight_;
        // Taken before the attempt: a second announcement meanwhile waits for nothing.
        Entry pending;
        pending.address = address;
        pending.port = port;
        pending.checkedAt = now;
        pending.reach = it != kept_.end() ? it->second.reach : Reach::Unknown;
        Keep(key, pending);
    }
    const Reach reach = Probe(address, port, limits_.waitMs);
    std::lock_guard<std::mutex> lock(mutex_);
    --inFlight_;
    Entry done;
    done.address = address;
    done.port = port;
    done.checkedAt = now;
    done.reach = reach;
    Keep(key, done);
    return reach;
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
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 1 || port > 65535 || inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return Reach::Unroutable;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Reach::Unknown;
    Reach reach = Reach::Reachable;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS) {
            reach = errno == ECONNREFUSED ? Reach::Refused : Reach::Unroutable;
        } else {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = poll(&p, 1, waitMs);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                reach = Reach::NoAnswer;
            } else {
                int error = 0;
                socklen_t length = sizeof error;
                if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = EIO;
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
