/*
 * Keeps the table of relay tokens that the list's threads and the relay's thread share, and starts
 * and stops the relay's thread. Token and Forget run on other threads under the mutex. When they
 * drop a token whose game holds a port, they queue that token in forgotten_ and write to the
 * eventfd, so the loop collects it through TakeForgotten and closes the game. Claim and Publish
 * are the loop's side: they check a host's address against its token and record the game's port,
 * which GamePort then reports. Stop joins the thread and closes the epoll and wake descriptors;
 * the loop closes the listening socket.
 */
#include "services/gameserver/Relay.h"

#include "services/gameserver/RelayLoop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace GameServer {

namespace {

// 16 bytes of the system's random source as 32 lowercase hex digits; empty
// when the source fails.
std::string RandomToken() {
    unsigned char bytes[16];
    size_t have = 0;
    // getrandom may fill fewer bytes than asked or be interrupted, so partial reads accumulate and
    // EINTR retries until all 16 bytes are in.
    while (have < sizeof bytes) {
        const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string();
        }
        have += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High nibble first, so a byte 0xa7 becomes "a7".
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

}  // namespace

// Twice a second's worth of bytes, but at least 4096: the default 262144 gives 524288, and a rate
// of 1000 gives 4096.
int64_t RelayBurst(int64_t bytesPerSecond) { return std::max<int64_t>(bytesPerSecond * 2, 4096); }

Relay::Relay(const RelayLimits& limits) : limits_(limits) {
    // A zero or negative setting falls back to the size of the port range: 4782..4881 gives 100,
    // and an inverted range still gives 1.
    if (limits_.maxGames <= 0) limits_.maxGames = std::max(1, limits_.lastPort - limits_.firstPort + 1);
}

Relay::~Relay() { Stop(); }

int Relay::Start(std::string* error) {
    // A second Start while the thread runs returns the port already bound, without listening
    // again.
    if (thread_.joinable()) return controlPort_;
    int bound = 0;
    // With controlPort 0 the system picks the port; bound receives the real one, which is what
    // Start returns.
    listenFd_ = RelayListen(limits_.bindAddress, limits_.controlPort, &bound);
    if (listenFd_ < 0) {
        *error = "cannot listen on " + limits_.bindAddress + " port " + std::to_string(limits_.controlPort) + ": " +
                 std::strerror(errno);
        return -1;
    }
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        *error = std::string("cannot wait on sockets: ") + std::strerror(errno);
        if (epollFd_ >= 0) close(epollFd_);
        if (wakeFd_ >= 0) close(wakeFd_);
        close(listenFd_);
        // Reset so that Stop and Wake see no descriptors to use.
        listenFd_ = epollFd_ = wakeFd_ = -1;
        return -1;
    }
    controlPort_ = bound;
    stopping_ = false;
    // The thread starts only once all three descriptors exist, because the loop's constructor
    // registers them with epoll.
    thread_ = std::thread([this] { Run(); });
    return controlPort_;
}

void Relay::Run() {
    RelayLoop loop(*this);
    loop.Run();
}

void Relay::Stop() {
    if (!thread_.joinable()) return;
    // Set before the wake, so the loop's condition sees it as soon as epoll_wait returns.
    stopping_ = true;
    Wake();
    thread_.join();
    // The loop closed the listening socket with its other connections.
    listenFd_ = -1;
    close(epollFd_);
    close(wakeFd_);
    epollFd_ = wakeFd_ = -1;
}

void Relay::Wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    // A full counter wakes the thread just as well.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

std::string Relay::Token(const std::string& key, const std::string& hostAddress) {
    bool closing = false;
    std::string token;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = byKey_.find(key);
        if (it != byKey_.end() && it->second.address == hostAddress) return it->second.token;
        if (it != byKey_.end()) {
            // Another host took the game: the old one's relay closes.
            closing = it->second.port != 0;
            DropLocked(it);
        }
        // A maxTokens of 0 counts as 1. Only tokens whose port is 0 may be evicted, and the lowest
        // order is the oldest issued. When every entry is live, the answer is empty.
        if (byKey_.size() >= std::max<size_t>(limits_.maxTokens, 1)) {
            // The oldest token of a game that is not relayed at the moment goes.
            auto oldest = byKey_.end();
            for (auto e = byKey_.begin(); e != byKey_.end(); ++e)
                if (e->second.port == 0 && (oldest == byKey_.end() || e->second.order < oldest->second.order))
                    oldest = e;
            if (oldest == byKey_.end()) {
                // The entry dropped above queued its token, so the loop must still be woken even
                // though no new token is issued.
                if (closing) Wake();
                return std::string();
            }
            DropLocked(oldest);
        }
        // Made under the lock; if the random source fails, the old entry stays dropped and no new
        // one is stored.
        token = RandomToken();
        if (!token.empty()) {
            Issued issued;
            issued.token = token;
            issued.address = hostAddress;
            // Orders start at 1 and only grow, so they rank tokens by when they were issued.
            issued.order = ++issued_;
            byKey_.emplace(key, issued);
            byToken_.emplace(token, key);
        }
    }
    // Woken outside the lock, after the token was queued in forgotten_.
    if (closing) Wake();
    return token;
}

void Relay::Forget(const std::string& key) {
    bool closing = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = byKey_.find(key);
        if (it == byKey_.end()) return;
        closing = it->second.port != 0;
        DropLocked(it);
    }
    if (closing) Wake();
}

// The caller holds mutex_. byToken_ is erased before byKey_ because its key is the string stored
// inside the entry that erase(it) destroys.
void Relay::DropLocked(std::unordered_map<std::string, Issued>::iterator it) {
    // The relay's thread closes the game the token holds (a game whose
    // control connection is being set up finds its token gone when it
    // publishes its port, and closes then).
    if (it->second.port != 0) forgotten_.push_back(it->second.token);
    byToken_.erase(it->second.token);
    byKey_.erase(it);
}

int Relay::GamePort(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byKey_.find(key);
    return it == byKey_.end() ? 0 : it->second.port;
}

// Claim and Publish rely on every byToken_ key having its entry in byKey_; Token and DropLocked
// keep the two maps changing together, so at() finds it.
bool Relay::Claim(const std::string& token, std::string* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto k = byToken_.find(token);
    if (k == byToken_.end()) return false;
    *address = byKey_.at(k->second).address;
    return true;
}

// False when the token was dropped meanwhile; the loop then closes the game. CloseGame publishes 0
// here.
bool Relay::Publish(const std::string& token, int port) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto k = byToken_.find(token);
    if (k == byToken_.end()) return false;
    byKey_.at(k->second).port = port;
    return true;
}

std::vector<std::string> Relay::TakeForgotten() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    // The swap empties the queue under the lock, so each token is handed to the loop once.
    taken.swap(forgotten_);
    return taken;
}

double Relay::ThreadCpuSeconds() const {
    // The thread may be gone already: then it used nothing more.
    if (!thread_.joinable()) return 0;
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    // Seconds and nanoseconds combined: 2 s and 500000000 ns give 2.5.
    return static_cast<double>(used.tv_sec) + used.tv_nsec / 1e9;
}

}  // namespace GameServer
