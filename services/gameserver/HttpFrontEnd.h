// The thin HTTP layer of the list: binds a port, turns each GET into
// parameters for GameService and its answer into a plain-text response.
//
// Connections are served by a few threads, each waiting on many sockets at
// once (libmicrohttpd's epoll mode), so idle or slow connections take no
// worker away from the others. What keeps them from holding the service:
// a connection idle for the time-out is closed; a request must be whole
// within twice the time-out of the connection's start (or of its last
// answer), however it trickles in; one address holds at most its share of
// the connections; and when all are taken, a newcomer makes room by closing
// the connection that has waited longest without a whole request.
#pragma once

#include "services/gameserver/GameService.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

struct MHD_Daemon;
struct MHD_Connection;

namespace GameServer {

// How long a connection may stay idle (waiting for its request, or kept
// alive between requests) before it is closed; a request that keeps sending
// must be whole within twice this time.
constexpr int kDefaultTimeoutMs = 3000;
// Open connections in all, and from one address: enough for every player
// behind one address, too few for one address to crowd out the others.
constexpr unsigned kMaxConnections = 4096;
constexpr unsigned kMaxConnectionsPerAddress = 64;
// Bytes a connection may hold for its request line and headers: room for a
// request somewhat above the service's bound, which is then refused by the
// service's own answer (414, 431); beyond it the HTTP layer refuses.
constexpr size_t kConnectionMemory = 32768;
// Header bytes a request may bring (the game sends a few short ones).
constexpr size_t kMaxHeaderBytes = 4096;

class HttpFrontEnd {
public:
    explicit HttpFrontEnd(GameService& service, int threads = 4, int timeoutMs = kDefaultTimeoutMs);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd&) = delete;
    HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;

    // Binds, listens and starts serving; port 0 takes a free port. The
    // address is IPv4 or IPv6 (brackets allowed); "::" takes IPv6 and IPv4
    // callers alike, IPv4 ones as IPv4-mapped addresses. The bound port, or
    // -1 (not an address, a port in use, no IPv6 on this machine).
    int Bind(const std::string& address, int port);
    // Serves until Stop (from another thread or a signal thread), then stops
    // serving and closes every connection; false when nothing was bound.
    bool Run();
    // Ends Run, also when it is called before Run.
    void Stop();

    // Connections open at the moment (0 when nothing is bound).
    unsigned OpenConnections() const;

    // The HTTP layer's call for a request whose headers are in: answers it
    // (1) or drops the connection (0).
    int OnRequest(MHD_Connection* connection, const char* method);
    // The HTTP layer's calls when a connection opens or closes, and when one
    // of its requests has been answered.
    void OnConnection(MHD_Connection* connection, bool opened);
    void OnAnswered(MHD_Connection* connection);

private:
    using Clock = std::chrono::steady_clock;
    // An open connection and since when it waits for a whole request.
    struct Waiting {
        int socket = -1;
        Clock::time_point since;
        bool closing = false;  // shut down by the service, not yet gone
    };

    int Answer(MHD_Connection* connection, const struct Answer& answer);
    // Shuts the connection's socket down; the HTTP layer then closes it.
    // Called with waitingMutex_ held, so the socket is still the connection's.
    static void CloseWaiting(Waiting& waiting);
    // Closes the connections that have not brought a whole request in time.
    void CloseLate();

    GameService& service_;
    MHD_Daemon* daemon_ = nullptr;
    unsigned threads_;
    unsigned timeoutSeconds_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;
    Clock::duration requestLimit_;
    std::mutex waitingMutex_;
    std::unordered_map<MHD_Connection*, Waiting> waiting_;
    unsigned open_ = 0;  // entries of waiting_ not closing
};

}  // namespace GameServer
