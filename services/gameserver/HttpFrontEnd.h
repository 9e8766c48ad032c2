// The thin HTTP layer of the list: binds a port, turns each GET into
// parameters for GameService and its answer into a plain-text response.
#pragma once

#include "services/gameserver/GameService.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace GameServer {

// How long a connection may keep the service waiting for its request or for
// room to send the answer, and how long an idle kept-alive one stays.
constexpr int kDefaultTimeoutMs = 5000;

class HttpFrontEnd {
public:
    explicit HttpFrontEnd(GameService& service, int threads = 8, int timeoutMs = kDefaultTimeoutMs);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd&) = delete;
    HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;

    // Binds and listens; port 0 takes a free port. The bound port, or -1.
    int Bind(const std::string& address, int port);
    // Serves until Stop (from another thread or a signal thread).
    bool Run();
    // Ends Run, also when it is called before Run has begun listening.
    void Stop();

private:
    GameService& service_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
};

}  // namespace GameServer
