/*
 * Runs the relay's single thread. One epoll set holds the wake eventfd, the control listener, each
 * game's port listener and every connection, each tagged with an id that maps to a Conn in conns_.
 * A connection to the control port starts as FirstLine, and its first line makes it a Host
 * (StartGame claims the token, opens a game port and publishes it) or a HostData paired with a
 * waiting Player (PairData). Pass then moves bytes between paired connections. Each game is held
 * to a rate by a budget that Refill, Throttle and Resume manage, while Watch keeps every socket's
 * epoll interest matching its buffers and budget. Sweep expires deadlines and idle connections
 * about every 100 ms, and CloseGame tears down a game's listener, host and members together.
 */
#include "services/gameserver/RelayLoop.h"
#include "services/gameserver/NetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace GameServer {

namespace {

// The eventfd's epoll tag; a connection with id 0 would be taken for it, and 0 also means "no
// peer" and "no game" below.
constexpr uint64_t kWakeId = 0;
// How often the waits and idle times are looked at.
constexpr std::chrono::milliseconds kSweepInterval(100);
// How long listening pauses when no socket can be opened for a newcomer.
constexpr std::chrono::milliseconds kAcceptPause(100);
// Also the point at which RelayBuffer::Consume compacts its storage.
constexpr size_t kReadChunk = 16384;
constexpr int kMaxEvents = 128;
// A throttled game reads again once it has this much budget (or its burst).
constexpr int64_t kResumeBytes = 4096;

bool IsToken(const std::string& text) {
    // Matches RandomToken's output: exactly 32 lowercase hex digits, so uppercase is refused.
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A player's id: a decimal number from 1, without leading zeros.
bool ParseId(const std::string& text, uint64_t* id) {
    // At most 18 digits keeps stoull below 2^64. "123" passes; "0", "0123" and "12a" fail.
    if (text.empty() || text.size() > 18 || text[0] == '0' || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *id = std::stoull(text);
    return true;
}

// EINTR counts as would-block. The sockets are level-triggered, so pending data is reported again
// on the next wait.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// The control port and every game port are opened here. On failure errno is restored after close,
// so the caller's strerror shows the real cause. V6ONLY is switched off so "::" also accepts IPv4.
// The port is read back with getsockname, which gives the system's choice when port is 0.
int RelayListen(const std::string& address, int port, int* bound) {
    sockaddr_storage where{};
    const socklen_t length = ToSocketAddress(address, port, &where);
    if (length == 0) {
        errno = EINVAL;
        return -1;
    }
    const int fd = socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    int zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (where.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_storage got{};
    socklen_t gotLength = sizeof got;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0 || listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&got), &gotLength) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    *bound = ntohs(got.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(got).sin_port
                                            : reinterpret_cast<const sockaddr_in6&>(got).sin6_port);
    return fd;
}

// Moves a head offset instead of erasing on every send. Storage is compacted only once 16384
// consumed bytes build up: with 20000 appended and 17000 consumed, those 17000 are erased and 3000
// remain.
void RelayBuffer::Consume(size_t n) {
    head_ += std::min(n, Size());
    if (head_ == data_.size()) {
        Clear();
    } else if (head_ >= kReadChunk) {
        data_.erase(0, head_);
        head_ = 0;
    }
}

RelayLoop::RelayLoop(Relay& relay)
    : relay_(relay), limits_(relay.limits_), burst_(RelayBurst(relay.limits_.bytesPerSecond)), now_(Clock::now()) {
    nextPort_ = limits_.firstPort;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeId;
    // The control listener joins conns_ through Add, so the destructor closes it with the rest.
    epoll_ctl(relay_.epollFd_, EPOLL_CTL_ADD, relay_.wakeFd_, &wake);
    control_ = Add(relay_.listenFd_, Kind::Control, std::string()).id;
}

RelayLoop::~RelayLoop() {
    for (auto& entry : conns_)
        if (entry.second->fd >= 0) close(entry.second->fd);
}

void RelayLoop::Run() {
    epoll_event events[kMaxEvents];
    nextSweep_ = now_ + kSweepInterval;
    while (!relay_.stopping_) {
        const int n = epoll_wait(relay_.epollFd_, events, kMaxEvents, WaitMs());
        now_ = Clock::now();
        // Any failure other than EINTR ends the loop; the destructor then closes all sockets.
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == kWakeId) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = read(relay_.wakeFd_, &count, sizeof count);
                // Only tokens of games this loop runs are found; a game still being set up finds
                // its token gone in StartGame instead.
                for (const std::string& token : relay_.TakeForgotten()) {
                    auto it = gameByToken_.find(token);
                    if (it != gameByToken_.end()) CloseGame(it->second);
                }
                continue;
            }
            OnEvent(events[i].data.u64, events[i].events);
        }
        // Runs after the events are handled, so a game whose wait has passed reads again on this
        // same pass.
        if (throttled_ > 0) Resume();
        if (now_ >= nextSweep_) {
            Sweep();
            nextSweep_ = now_ + kSweepInterval;
        }
    }
}

RelayLoop::Conn* RelayLoop::Find(uint64_t id) {
    auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : it->second.get();
}

RelayLoop::Game* RelayLoop::FindGame(uint64_t id) {
    auto it = games_.find(id);
    return it == games_.end() ? nullptr : &it->second;
}

// Registered with an empty mask, then Watch sets the mask for its kind. The returned reference
// stays valid across rehashing because the map holds unique_ptrs.
RelayLoop::Conn& RelayLoop::Add(int fd, Kind kind, const std::string& address) {
    auto conn = std::make_unique<Conn>();
    conn->id = nextId_++;
    conn->fd = fd;
    conn->kind = kind;
    conn->address = address;
    conn->lastActive = now_;
    Conn& c = *conn;
    conns_.emplace(c.id, std::move(conn));
    epoll_event e{};
    e.data.u64 = c.id;
    epoll_ctl(relay_.epollFd_, EPOLL_CTL_ADD, fd, &e);
    Watch(c);
    return c;
}

// Waits for what the connection can take: reading while there is room and
// budget, writing while something waits for it.
void RelayLoop::Watch(Conn& c) {
    // A broken connection keeps its Conn but has fd -1, so it is no longer in epoll.
    if (c.fd < 0) return;
    uint32_t want = 0;
    switch (c.kind) {
        case Kind::Control:
        // Listeners stay silent while accepting is paused; Sweep watches them again when the pause
        // ends.
        case Kind::GamePort: want = now_ >= acceptPausedUntil_ ? static_cast<uint32_t>(EPOLLIN) : 0u; break;
        case Kind::FirstLine:
        case Kind::Lingering: want = static_cast<uint32_t>(EPOLLIN); break;
        case Kind::Host:
            want = static_cast<uint32_t>(EPOLLIN) | (c.out.Empty() ? 0u : static_cast<uint32_t>(EPOLLOUT));
            break;
        case Kind::Player:
        case Kind::HostData: {
            const Game* g = FindGame(c.game);
            const Conn* peer = c.peer ? Find(c.peer) : nullptr;
            // Nothing is read from one whose other side is gone.
            const bool peerGone = peer && peer->fd < 0;
            // Once the buffer reaches 64 KiB or the game is throttled, reading stops, and TCP then
            // holds the sender back.
            if (!c.readEnded && !peerGone && g && !g->throttled && c.in.Size() < kRelayPairBuffer)
                want |= static_cast<uint32_t>(EPOLLIN);
            // Pass writes the peer's buffer to this socket, so writability matters only while the
            // peer holds bytes.
            if (peer && !peer->in.Empty()) want |= static_cast<uint32_t>(EPOLLOUT);
            break;
        }
    }
    // Skips the system call when the mask is unchanged.
    if (want == c.events) return;
    c.events = want;
    epoll_event e{};
    e.events = want;
    e.data.u64 = c.id;
    epoll_ctl(relay_.epollFd_, EPOLL_CTL_MOD, c.fd, &e);
}

void RelayLoop::LeaveFirstLine(Conn& c) {
    if (c.kind != Kind::FirstLine) return;
    auto it = firstLines_.find(c.address);
    // An address's entry is erased at zero, so firstLines_ holds only addresses with connections
    // still waiting.
    if (it != firstLines_.end() && --it->second == 0) firstLines_.erase(it);
    --firstLinesInAll_;
    c.kind = Kind::Lingering;  // until the caller says what it is
}

void RelayLoop::Close(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Conn& c = *it->second;
    LeaveFirstLine(c);
    // Counters and game membership are undone first, then the peer forgets this id, so nothing
    // refers to the erased Conn.
    if (c.lingerCounted) --lingering_;
    if (Game* g = FindGame(c.game)) {
        g->members.erase(id);
        if (c.kind == Kind::Player) g->players.erase(c.openId);
    }
    if (Conn* peer = c.peer ? Find(c.peer) : nullptr) peer->peer = 0;
    if (c.fd >= 0) {
        epoll_ctl(relay_.epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
    }
    conns_.erase(it);
}

// Shuts the connection down and waits a moment for its peer's end, so that
// the last bytes sent to it are not lost to a reset.
void RelayLoop::Linger(Conn& c) {
    // Beyond the bound (a flood of refused connections) they close at once.
    if (c.fd < 0 || lingering_ >= kRelayLingeringInAll) {
        // Lingering also covers refusals, so the bound keeps a flood of refused connections from
        // holding sockets open.
        Close(c.id);
        return;
    }
    ++lingering_;
    c.lingerCounted = true;
    if (Game* g = FindGame(c.game)) {
        // Detached from its game so that CloseGame no longer reaches it and it is not counted as a
        // player.
        g->members.erase(c.id);
        if (c.kind == Kind::Player) g->players.erase(c.openId);
    }
    if (Conn* peer = c.peer ? Find(c.peer) : nullptr) peer->peer = 0;
    c.game = 0;
    c.peer = 0;
    c.in.Clear();
    c.out.Clear();
    c.kind = Kind::Lingering;
    c.discarded = 0;
    c.deadline = now_ + std::chrono::milliseconds(kRelayLingerMs);
    // Sends FIN; ReadLingering then discards what arrives until the peer closes or the 2 s
    // deadline passes in Sweep.
    shutdown(c.fd, SHUT_WR);
    Watch(c);
}

void RelayLoop::CloseGame(uint64_t gameId) {
    Game* g = FindGame(gameId);
    if (!g) return;
    // Joins are answered with the host's own address again.
    relay_.Publish(g->token, 0);
    // The ids are copied before games_.erase invalidates g. The game is gone before the Close
    // calls, so they skip the membership updates.
    std::vector<uint64_t> ids(g->members.begin(), g->members.end());
    ids.push_back(g->port);
    ids.push_back(g->host);
    gameByToken_.erase(g->token);
    if (g->throttled) --throttled_;
    games_.erase(gameId);
    for (uint64_t id : ids) Close(id);
}

void RelayLoop::OnEvent(uint64_t id, uint32_t events) {
    // OnEvent dispatches by kind; every handler may close connections, which is why ids are looked
    // up again after calls.
    Conn* c = Find(id);
    if (!c) return;  // closed by an earlier event of the same wait
    switch (c->kind) {
        case Kind::Control:
        case Kind::GamePort: Accept(*c); return;
        case Kind::FirstLine: ReadFirstLine(*c); return;
        case Kind::Lingering: ReadLingering(*c); return;
        case Kind::Host:
            if (events & EPOLLOUT) {
                // An empty line only flushes the queued output; false means the game, and c with
                // it, is closed.
                if (!SendHost(*c, std::string())) return;
            }
            if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) ReadHost(*c);
            return;
        case Kind::Player:
        case Kind::HostData:
            if (events & EPOLLOUT) {
                // A writable pair socket takes bytes from its peer's buffer, so the peer is
                // passed. Pass may close c, so it is found again.
                if (Conn* from = Find(c->peer)) Pass(*from);
                c = Find(id);
                if (!c) return;
            }
            if (events & EPOLLIN) {
                ReadStream(*c);
            } else if (events & (EPOLLERR | EPOLLHUP)) {
                Broken(*c);
            }
            return;
    }
}

void RelayLoop::Accept(Conn& listener) {
    // Accepts until the backlog is empty or an error stops it.
    for (;;) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // ECONNABORTED is a connection reset before it was taken; the next one is tried.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // No socket for the newcomer: listening pauses instead of spinning.
                acceptPausedUntil_ = now_ + kAcceptPause;
                acceptPaused_ = true;
                Watch(listener);
            }
            return;
        }
        const std::string address = AddressText(reinterpret_cast<const sockaddr*>(&from));
        if (listener.kind == Kind::Control) {
            // operator[] creates the entry; a refused address with no waiting connection is erased
            // again so it leaves nothing behind.
            size_t& waiting = firstLines_[address];
            if (waiting >= kRelayFirstLinePerAddress || firstLinesInAll_ >= kRelayFirstLineInAll) {
                if (waiting == 0) firstLines_.erase(address);
                close(fd);
                continue;
            }
            ++waiting;
            ++firstLinesInAll_;
            Conn& c = Add(fd, Kind::FirstLine, address);
            c.deadline = now_ + std::chrono::milliseconds(limits_.firstLineMs);
            continue;
        }
        Game* g = FindGame(listener.game);
        // A player is refused at once when the game is gone or already has
        // kRelayConnectionsPerGame players waiting or bridged.
        if (!g || g->players.size() >= kRelayConnectionsPerGame) {
            close(fd);
            continue;
        }
        NoDelay(fd);
        Conn& c = Add(fd, Kind::Player, address);
        c.game = g->id;
        c.openId = g->nextOpenId++;
        c.deadline = now_ + std::chrono::milliseconds(limits_.pairWaitMs);
        g->players.emplace(c.openId, c.id);
        g->members.insert(c.id);
        Watch(c);
        Conn* host = Find(g->host);
        // A host that does not take its lines loses its game (and this listener).
        if (!host || !SendHost(*host, "OPEN " + std::to_string(c.openId) + " " + address + "\n")) return;
    }
}

void RelayLoop::ReadFirstLine(Conn& c) {
    char bytes[kRelayMaxLine];
    const size_t have = c.in.Size();
    // Reads only what fits in kRelayMaxLine together with what is already held, so no line can
    // grow beyond it.
    const ssize_t n = recv(c.fd, bytes, kRelayMaxLine - have, 0);
    if (n < 0 && WouldBlock()) return;
    if (n <= 0) {
        Close(c.id);
        return;
    }
    c.in.Append(bytes, static_cast<size_t>(n));
    const char* data = c.in.Front();
    const size_t size = c.in.Size();
    const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!end) {
        if (size >= kRelayMaxLine) Close(c.id);
        return;
    }
    const std::string line(data, end);
    // Bytes that came after the newline in the same read are kept and handed on to StartGame or
    // PairData.
    const std::string rest(end + 1, data + size);
    c.in.Clear();
    LeaveFirstLine(c);
    if (line.compare(0, 5, "HOST ") == 0 && IsToken(line.substr(5))) {
        StartGame(c, line.substr(5), rest);
        return;
    }
    // "DATA " is 5 bytes and the token 32, so index 37 must be the space. A size above 38 requires
    // at least one id character.
    if (line.compare(0, 5, "DATA ") == 0 && line.size() > 38 && line[37] == ' ' && IsToken(line.substr(5, 32))) {
        PairData(c, line.substr(5, 32), line.substr(38), rest);
        return;
    }
    // Any other line closes the connection without an answer.
    Close(c.id);
}

void RelayLoop::Refuse(Conn& c, const std::string& reason) {
    const std::string line = "ERROR " + reason + "\n";
    // A fresh connection has room for one short line.
    [[maybe_unused]] const ssize_t n = send(c.fd, line.data(), line.size(), MSG_NOSIGNAL);
    // Lingers rather than closing, so that a reset does not discard the ERROR line.
    Linger(c);
}

void RelayLoop::StartGame(Conn& c, const std::string& token, const std::string& rest) {
    std::string address;
    if (!relay_.Claim(token, &address)) return Refuse(c, "unknown token");
    if (address != c.address) return Refuse(c, "wrong address");
    // The first control connection keeps the game.
    if (gameByToken_.count(token)) return Refuse(c, "in use");
    if (games_.size() >= static_cast<size_t>(limits_.maxGames)) return Refuse(c, "too many games");
    int fd = -1;
    int bound = 0;
    const int span = limits_.lastPort - limits_.firstPort + 1;
    // Round robin over the range, each port tried at most once: with 4782..4784 and nextPort_ at
    // 4784, it tries 4784, 4782, then 4783.
    for (int tried = 0; tried < span && fd < 0; ++tried) {
        const int port = nextPort_;
        nextPort_ = nextPort_ >= limits_.lastPort ? limits_.firstPort : nextPort_ + 1;
        fd = RelayListen(limits_.bindAddress, port, &bound);
    }
    if (fd < 0) return Refuse(c, "no free port");

    // Games take their ids from the same counter as connections, so a game id never equals a
    // connection id.
    Game& g = games_[nextId_++];
    g.id = nextId_ - 1;
    g.token = token;
    g.host = c.id;
    g.portNumber = bound;
    // A new game starts with its full burst.
    g.budget = static_cast<double>(burst_);
    g.refilled = now_;
    gameByToken_[token] = g.id;
    Conn& listener = Add(fd, Kind::GamePort, std::string());
    listener.game = g.id;
    g.port = listener.id;
    c.kind = Kind::Host;
    c.game = g.id;
    c.lastActive = now_;
    Watch(c);
    const uint64_t gameId = g.id;
    // The game may have ended while its connection was being set up.
    if (!relay_.Publish(token, bound)) return CloseGame(gameId);
    if (!SendHost(c, "PORT " + std::to_string(bound) + "\n")) return;
    // Lines the host sent right after HOST, such as a PING, are handled here.
    if (!rest.empty()) HostLines(c, rest.data(), rest.size());
}

void RelayLoop::PairData(Conn& c, const std::string& token, const std::string& idText, const std::string& rest) {
    uint64_t openId = 0;
    std::string address;
    auto game = gameByToken_.find(token);
    // Any mismatch closes the connection silently: a bad id, a game not running here, a dropped
    // token, or an address other than the host's.
    if (!ParseId(idText, &openId) || game == gameByToken_.end() || !relay_.Claim(token, &address) ||
        address != c.address)
        return Close(c.id);
    Game& g = games_.at(game->second);
    auto p = g.players.find(openId);
    Conn* player = p == g.players.end() ? nullptr : Find(p->second);
    // A player already paired refuses a second DATA connection.
    if (!player || player->peer) return Close(c.id);
    c.kind = Kind::HostData;
    c.game = g.id;
    c.peer = player->id;
    player->peer = c.id;
    c.lastActive = player->lastActive = now_;
    g.members.insert(c.id);
    NoDelay(c.fd);
    if (!rest.empty()) {
        c.in.Append(rest.data(), rest.size());
        // Counted against the game's budget; the budget may drop below zero, and Refill makes that
        // up over time.
        g.budget -= static_cast<double>(rest.size());
    }
    const uint64_t dataId = c.id;
    // What the player sent while it waited goes first.
    Pass(*player);
    // Pass(*player) may close the data connection, so it is looked up again by id.
    if (Conn* data = Find(dataId)) Pass(*data);
}

void RelayLoop::ReadLingering(Conn& c) {
    char bytes[4096];
    const ssize_t n = recv(c.fd, bytes, sizeof bytes, 0);
    if (n < 0 && WouldBlock()) return;
    // Closes when the peer ends, on an error, or once more than 64 KiB have been discarded.
    if (n > 0 && (c.discarded += static_cast<size_t>(n)) <= kRelayPairBuffer) return;
    Close(c.id);
}

void RelayLoop::ReadHost(Conn& c) {
    char bytes[512];
    const ssize_t n = recv(c.fd, bytes, sizeof bytes, 0);
    if (n < 0 && WouldBlock()) return;
    // End of stream or an error on the control connection ends the whole game.
    if (n <= 0) return CloseGame(c.game);
    c.lastActive = now_;
    HostLines(c, bytes, static_cast<size_t>(n));
}

// Collects bytes into c.in one at a time. Only "PING" is accepted; any other line, or a line
// reaching 200 bytes with its newline, closes the game. Returns false when the game closed, so
// callers stop using c.
bool RelayLoop::HostLines(Conn& c, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != '\n') {
            if (c.in.Size() + 1 >= kRelayMaxLine) {
                CloseGame(c.game);
                return false;
            }
            c.in.Append(bytes + i, 1);
            continue;
        }
        const bool ping = c.in.Size() == 4 && std::memcmp(c.in.Front(), "PING", 4) == 0;
        c.in.Clear();
        if (!ping) {
            CloseGame(c.game);
            return false;
        }
        if (!SendHost(c, "PONG\n")) return false;
    }
    return true;
}

bool RelayLoop::SendHost(Conn& host, const std::string& line) {
    host.out.Append(line.data(), line.size());
    // More than 4096 bytes queued means the host is not reading, and it loses its game.
    if (host.out.Size() > kRelayControlOutput) {
        CloseGame(host.game);
        return false;
    }
    while (!host.out.Empty()) {
        const ssize_t n = send(host.fd, host.out.Front(), host.out.Size(), MSG_NOSIGNAL);
        if (n > 0) {
            host.out.Consume(static_cast<size_t>(n));
        } else if (n < 0 && WouldBlock()) {
            break;
        } else {
            CloseGame(host.game);
            return false;
        }
    }
    Watch(host);
    return true;
}

void RelayLoop::ReadStream(Conn& c) {
    Game* g = FindGame(c.game);
    if (!g) return Close(c.id);
    Refill(*g);
    // The read is capped by buffer room, by kReadChunk and by the whole budget: with a budget of
    // 3000.7 and an empty buffer it reads at most 3000.
    const size_t room = kRelayPairBuffer - std::min(kRelayPairBuffer, c.in.Size());
    const size_t budget = g->budget < 1 ? 0 : static_cast<size_t>(g->budget);
    const size_t allowed = std::min({room, kReadChunk, budget});
    if (allowed == 0) {
        // No budget throttles the whole game; a full buffer only drops this socket's read interest
        // through Watch.
        if (budget == 0) {
            Throttle(*g);
        } else {
            Watch(c);
        }
        return;
    }
    char bytes[kReadChunk];
    const ssize_t n = recv(c.fd, bytes, allowed, 0);
    if (n < 0 && WouldBlock()) return;
    if (n < 0) return Broken(c);
    if (n == 0) {
        // A player gone before its host answered frees its place at once.
        if (!c.peer) return Close(c.id);
        // A paired side that ends stays open until its buffer is passed, then Pass ends the pair.
        c.readEnded = true;
    } else {
        c.in.Append(bytes, static_cast<size_t>(n));
        g->budget -= static_cast<double>(n);
        c.lastActive = now_;
    }
    if (g->budget < 1) Throttle(*g);
    if (c.peer) return Pass(c);
    Watch(c);
}

// Passes what was read from `from` on to its peer, as much as the peer takes;
// once `from` has ended and all is passed, the pair ends.
void RelayLoop::Pass(Conn& from) {
    Conn* to = from.peer ? Find(from.peer) : nullptr;
    if (!to) return;
    if (to->fd >= 0) {
        while (!from.in.Empty()) {
            // Sends until the buffer is empty or the peer would block; the remainder waits for the
            // peer's EPOLLOUT.
            const ssize_t n = send(to->fd, from.in.Front(), from.in.Size(), MSG_NOSIGNAL);
            if (n > 0) {
                from.in.Consume(static_cast<size_t>(n));
                from.lastActive = to->lastActive = now_;
            } else if (n < 0 && WouldBlock()) {
                break;
            } else {
                return Broken(*to);
            }
        }
    } else {
        // The peer's socket is gone after Broken, so nothing can be sent to it.
        from.in.Clear();  // nobody left to take it
    }
    // End of stream is passed on only after every byte read before it.
    if (from.readEnded && from.in.Empty()) return EndPair(from);
    Watch(from);
    Watch(*to);
}

// `c` has ended and all it sent has been passed on: it closes and the other
// side is shut down.
void RelayLoop::EndPair(Conn& c) {
    const uint64_t peer = c.peer;
    // c closes first, so Linger on the other side finds no peer left to detach.
    Close(c.id);
    if (Conn* other = Find(peer)) Linger(*other);
}

// The connection failed (reset, or an error): nothing more goes to it, what
// it sent before still goes to its peer.
void RelayLoop::Broken(Conn& c) {
    if (c.fd >= 0) {
        epoll_ctl(relay_.epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        c.fd = -1;
    }
    c.readEnded = true;
    Conn* peer = c.peer ? Find(c.peer) : nullptr;
    if (!peer) return Close(c.id);
    // Nothing can reach c any more, so what its peer held for it is dropped. Pass then sends c's
    // remaining bytes and, with readEnded set, ends the pair once they are gone.
    peer->in.Clear();
    Pass(c);
}

void RelayLoop::Refill(Game& g) {
    const double seconds = std::chrono::duration<double>(now_ - g.refilled).count();
    g.refilled = now_;
    // Grows linearly with elapsed time, capped at burst: from 0, half a second at 262144 gives
    // 131072.
    g.budget = std::min(static_cast<double>(burst_), g.budget + seconds * static_cast<double>(limits_.bytesPerSecond));
}

// The game has spent its budget: nothing is read from its connections until
// enough has come back (the senders are held back by TCP meanwhile).
void RelayLoop::Throttle(Game& g) {
    if (g.throttled) return;
    g.throttled = true;
    ++throttled_;
    // Waits out the deficit up to min(burst, 4096): a budget of -100 at 262144 bytes/s gives 4196
    // bytes, about 16 ms.
    const double needed = static_cast<double>(std::min(burst_, kResumeBytes)) - g.budget;
    g.resumeAt = now_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(needed / static_cast<double>(limits_.bytesPerSecond)));
    // Watch sees the throttled flag and drops read interest from every member.
    for (uint64_t id : g.members)
        if (Conn* c = Find(id)) Watch(*c);
}

void RelayLoop::Resume() {
    for (auto& entry : games_) {
        Game& g = entry.second;
        if (!g.throttled || now_ < g.resumeAt) continue;
        // Refilled before reading restarts, so the first ReadStream sees the budget gained while
        // throttled.
        Refill(g);
        g.throttled = false;
        --throttled_;
        for (uint64_t id : g.members)
            if (Conn* c = Find(id)) Watch(*c);
    }
}

int RelayLoop::WaitMs() const {
    Clock::time_point until = nextSweep_;
    if (throttled_ > 0)
        for (const auto& entry : games_)
            if (entry.second.throttled) until = std::min(until, entry.second.resumeAt);
    // Rounded up, so epoll does not return just before the deadline and spin; a time already
    // passed gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::max<int64_t>(0, wait));
}

void RelayLoop::Sweep() {
    // The pause ends here, so listeners are watched again at most one sweep after it expires.
    if (acceptPaused_ && now_ >= acceptPausedUntil_) {
        acceptPaused_ = false;
        if (Conn* c = Find(control_)) Watch(*c);
        for (auto& entry : games_)
            if (Conn* c = Find(entry.second.port)) Watch(*c);
    }
    const auto idle = std::chrono::milliseconds(limits_.idleMs);
    // Ids are collected first because closing while iterating would invalidate conns_'s iterators.
    std::vector<uint64_t> expired;
    std::vector<uint64_t> idleGames;
    for (const auto& entry : conns_) {
        const Conn& c = *entry.second;
        switch (c.kind) {
            case Kind::FirstLine:
            case Kind::Lingering:
                if (now_ >= c.deadline) expired.push_back(c.id);
                break;
            case Kind::Player:
                // An unpaired player has until its pair deadline; once paired, only idleness
                // counts.
                if (c.peer ? now_ - c.lastActive >= idle : now_ >= c.deadline) expired.push_back(c.id);
                break;
            case Kind::HostData:
                if (now_ - c.lastActive >= idle) expired.push_back(c.id);
                break;
            case Kind::Host:
                if (now_ - c.lastActive >= idle) idleGames.push_back(c.game);
                break;
            default: break;
        }
    }
    for (uint64_t id : expired) {
        Conn* c = Find(id);
        if (!c) continue;
        const uint64_t peer = c->peer;
        Close(id);
        // The peer closes too, so no half-bridged connection is left behind.
        if (peer) Close(peer);
    }
    // An idle control connection closes its whole game.
    for (uint64_t id : idleGames) CloseGame(id);
}

}  // namespace GameServer
