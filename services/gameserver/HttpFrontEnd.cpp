#include "services/gameserver/HttpFrontEnd.h"
#include "services/gameserver/NetAddress.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace GameServer {

namespace {

struct Collected {
    Parameters parameters;
    size_t bytes = 0;
    bool tooMany = false;
};

// Query arguments in their order, with their true lengths (a "%00" inside a
// value stays in it, and the service refuses it).
MHD_Result CollectArgument(void* cls, enum MHD_ValueKind, const char* key, size_t keySize, const char* value,
                           size_t valueSize) {
    auto* c = static_cast<Collected*>(cls);
    c->bytes += keySize + valueSize + 2;
    if (c->parameters.size() > kMaxParameters) {
        c->tooMany = true;  // the service refuses more than its bound anyway
        return MHD_NO;
    }
    c->parameters.emplace_back(std::string(key ? key : "", keySize), std::string(value ? value : "", valueSize));
    return MHD_YES;
}

std::string RemoteAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? AddressText(info->client_addr) : std::string();
}

MHD_Result Dispatch(void* self, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
                    size_t*, void**) {
    // The answer goes out at the first call, with the headers read: no body
    // is waited for (a request is its query; a body is never read).
    return static_cast<HttpFrontEnd*>(self)->OnRequest(connection, method) ? MHD_YES : MHD_NO;
}

MHD_Result CountHeader(void* cls, enum MHD_ValueKind, const char* key, size_t keySize, const char*, size_t valueSize) {
    *static_cast<size_t*>(cls) += keySize + valueSize + 4;
    (void)key;
    return MHD_YES;
}

void NotifyConnection(void* self, MHD_Connection* connection, void**, enum MHD_ConnectionNotificationCode code) {
    static_cast<HttpFrontEnd*>(self)->OnConnection(connection, code == MHD_CONNECTION_NOTIFY_STARTED);
}

void NotifyCompleted(void* self, MHD_Connection* connection, void**, enum MHD_RequestTerminationCode) {
    static_cast<HttpFrontEnd*>(self)->OnAnswered(connection);
}

// How often Run looks for requests that are late.
constexpr std::chrono::milliseconds kLateCheck(100);

}  // namespace

HttpFrontEnd::HttpFrontEnd(GameService& service, int threads, int timeoutMs)
    : service_(service),
      threads_(threads < 1 ? 1u : static_cast<unsigned>(threads)),
      // The HTTP layer counts idleness in whole seconds.
      timeoutSeconds_(timeoutMs < 1000 ? 1u : static_cast<unsigned>((timeoutMs + 999) / 1000)),
      requestLimit_(std::chrono::seconds(2 * timeoutSeconds_)) {}

HttpFrontEnd::~HttpFrontEnd() {
    Stop();
    if (daemon_) MHD_stop_daemon(daemon_);
}

int HttpFrontEnd::Bind(const std::string& address, int port) {
    if (daemon_ || port < 0 || port > 65535) return -1;
    // An IPv4 address, or an IPv6 one (with or without brackets); "::"
    // takes IPv4 and IPv6 callers alike (IPv4 ones as mapped addresses).
    sockaddr_storage where{};
    if (ToSocketAddress(address, port, &where) == 0) return -1;
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_SUPPRESS_DATE_NO_CLOCK;
    if (where.ss_family == AF_INET6) {
        const in6_addr& six = reinterpret_cast<const sockaddr_in6&>(where).sin6_addr;
        flags |= IN6_IS_ADDR_UNSPECIFIED(&six) ? MHD_USE_DUAL_STACK : MHD_USE_IPv6;
    }
    // The HTTP layer's own limit lies above kMaxConnections: up to there the
    // service makes room itself (OnConnection), so a newcomer is never left
    // waiting behind connections that only trickle.
    daemon_ = MHD_start_daemon(
        flags, static_cast<uint16_t>(port), nullptr, nullptr, &Dispatch, this, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<const sockaddr*>(&where), MHD_OPTION_THREAD_POOL_SIZE, threads_, MHD_OPTION_CONNECTION_LIMIT,
        2 * kMaxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, timeoutSeconds_, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_NOTIFY_CONNECTION, &NotifyConnection, this,
        MHD_OPTION_NOTIFY_COMPLETED, &NotifyCompleted, this, MHD_OPTION_END);
    if (!daemon_) return -1;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? static_cast<int>(info->port) : port;
}

bool HttpFrontEnd::Run() {
    if (!daemon_) return false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_.wait_for(lock, kLateCheck, [this] { return stopRequested_; })) {
            lock.unlock();
            CloseLate();
            lock.lock();
        }
    }
    // Nothing is served once Run has returned: the list may be closed then.
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    return true;
}

void HttpFrontEnd::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
}

unsigned HttpFrontEnd::OpenConnections() const {
    if (!daemon_) return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info ? info->num_connections : 0;
}

void HttpFrontEnd::CloseWaiting(Waiting& waiting) {
    if (waiting.closing) return;
    waiting.closing = true;
    if (waiting.socket >= 0) shutdown(waiting.socket, SHUT_RDWR);
}

void HttpFrontEnd::OnConnection(MHD_Connection* connection, bool opened) {
    std::lock_guard<std::mutex> lock(waitingMutex_);
    if (!opened) {
        // Told before the HTTP layer closes the socket: it is never shut
        // down once it may belong to another connection.
        auto gone = waiting_.find(connection);
        if (gone == waiting_.end()) return;
        if (!gone->second.closing) --open_;
        waiting_.erase(gone);
        return;
    }
    Waiting w;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    w.socket = info ? static_cast<int>(info->connect_fd) : -1;
    w.since = Clock::now();
    if (!waiting_.emplace(connection, w).second) return;
    ++open_;
    if (open_ <= kMaxConnections) return;
    // Full: the connection that has waited longest for its request goes.
    auto oldest = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->second.closing || it->first == connection) continue;
        if (oldest == waiting_.end() || it->second.since < oldest->second.since) oldest = it;
    }
    if (oldest == waiting_.end()) return;
    CloseWaiting(oldest->second);
    --open_;
}

void HttpFrontEnd::OnAnswered(MHD_Connection* connection) {
    // A connection kept alive waits for its next request from now on.
    std::lock_guard<std::mutex> lock(waitingMutex_);
    auto it = waiting_.find(connection);
    if (it != waiting_.end()) it->second.since = Clock::now();
}

void HttpFrontEnd::CloseLate() {
    const Clock::time_point late = Clock::now() - requestLimit_;
    std::lock_guard<std::mutex> lock(waitingMutex_);
    for (auto& [connection, w] : waiting_) {
        if (w.closing || w.since > late) continue;
        CloseWaiting(w);
        --open_;
    }
}

int HttpFrontEnd::Answer(MHD_Connection* connection, const struct Answer& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

int HttpFrontEnd::OnRequest(MHD_Connection* connection, const char* method) {
    HttpFrontEnd* front = this;
    {
        // The request is whole: the connection no longer waits for it.
        std::lock_guard<std::mutex> lock(waitingMutex_);
        auto it = waiting_.find(connection);
        if (it != waiting_.end()) it->second.since = Clock::now();
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        const bool big = length && std::strtoull(length, nullptr, 10) > kMaxRequestBytes;
        return front->Answer(connection, big ? GameService::Refusal(413, "request too long")
                                             : GameService::Refusal(405, "only GET is answered"));
    }
    size_t headerBytes = 0;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CountHeader, &headerBytes);
    if (headerBytes > kMaxHeaderBytes)
        return front->Answer(connection, GameService::Refusal(431, "request headers too long"));
    Collected c;
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument, &c);
    if (c.bytes > kMaxRequestBytes) return front->Answer(connection, GameService::Refusal(414, "request too long"));
    return front->Answer(connection, front->service_.Handle(c.parameters, RemoteAddress(connection)));
}

}  // namespace GameServer
