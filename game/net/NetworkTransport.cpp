#include "NetworkTransport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/net/NetLimits.h"

namespace GAME {

void NetworkLog(const char* text) { std::fprintf(stderr, "detonaut: %s\n", text); }

NetworkTransport::NetworkTransport() { inBuffer.SetWriting(false); }

void NetworkTransport::Reset() {
    socket.Close();
    ClearIn();
    clients.clear();
    pending.clear();
    admission.Reset();
    bytesSent = bytesReceived = 0;
}

void NetworkTransport::ClearIn() {
    inBuffer.BeginWrite();
    inBuffer.SetWriting(false);
}

// ---------------------------------------------------------------------------
// Host

bool NetworkTransport::Listen(uint16_t port) { return socket.Listen(port); }

void NetworkTransport::CloseListening() {
    socket.Close();
    pending.clear();  // nobody joins any more
}

int NetworkTransport::PendingFrom(const char* origin) const {
    int n = 0;
    for (const auto& p : pending) n += std::strcmp(p->origin, origin) == 0 ? 1 : 0;
    return n;
}

NetworkTransport::Receipt NetworkTransport::ReadIncoming(NetworkGameClient& c, uint32_t maxBytes) {
    Orvel::Socket& s = *c.socket;
    for (;;) {
        size_t need = Orvel::NetworkData::kHeaderSize;
        if (c.incoming.size() >= need) {
            const uint32_t length = Orvel::NetworkData::AnnouncedLength(c.incoming.data());
            if (length > maxBytes - Orvel::NetworkData::kHeaderSize) return Receipt::Broken;
            need += length;
        }
        if (c.incoming.size() >= need) break;
        if (!s.WaitReadable(0, 0)) return Receipt::Partial;
        uint8_t chunk[4096];
        const size_t want = need - c.incoming.size();
        const int got = s.Receive(chunk, static_cast<uint32_t>(want < sizeof chunk ? want : sizeof chunk));
        if (got == 0) return Receipt::Closed;
        if (got < 0) return s.IsOpen() ? Receipt::Partial : Receipt::Broken;
        c.heardMs = Orvel::Socket::NowMs();
        c.incoming.insert(c.incoming.end(), chunk, chunk + got);
    }
    bytesReceived += c.incoming.size();
    const bool whole = inBuffer.SetMessage(c.incoming.data(), static_cast<uint32_t>(c.incoming.size()));
    c.incoming.clear();
    // A large message's room is not kept for the small ones after it.
    if (c.incoming.capacity() > 65536) c.incoming.shrink_to_fit();
    return whole ? Receipt::Whole : Receipt::Broken;
}

void NetworkTransport::ServePending(int maxClients, const std::function<bool(NetworkGameClient&)>& greet) {
    const uint64_t now = Orvel::Socket::NowMs();
    for (size_t i = 0; i < pending.size();) {
        NetworkGameClient& p = *pending[i];
        bool drop = !p.out.Pump(*p.socket);
        if (!drop) {
            const Receipt read = ReadIncoming(p, kMaxGreetingBytes + Orvel::NetworkData::kHeaderSize);
            if (read == Receipt::Whole) {
                // Its first message: the session judges it.
                const bool greeted = greet(p);
                ClearIn();
                if (greeted && static_cast<int>(clients.size()) < maxClients) {
                    clients.push_back(std::move(pending[i]));
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                if (!greeted) NetworkLog("a connection that did not say hello was closed");
                drop = true;
            } else if (read != Receipt::Partial || now - p.acceptedMs >= Orvel::NetLimits::AnswerLimitMs()) {
                if (read == Receipt::Partial) NetworkLog("a connection that said no hello in time was closed");
                drop = true;
            }
        }
        if (drop) {
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void NetworkTransport::Accept(int maxClients, const std::function<bool(NetworkGameClient&)>& welcome) {
    if (!socket.IsOpen()) return;
    // However many knock, one frame takes only so many: the lobby must go on.
    for (int n = 0; n < kMaxAcceptsPerFrame; ++n) {
        std::unique_ptr<Orvel::Socket> s = socket.Accept(0);
        if (!s) return;
        char address[Orvel::SocketAddress::kTextSize];
        s->GetPeerAddress(address);
        Admit(std::move(s), address, maxClients, welcome);
    }
}

void NetworkTransport::Admit(std::unique_ptr<Orvel::Socket> s, const char* peer, int maxClients,
                             const std::function<bool(NetworkGameClient&)>& welcome) {
    const uint64_t now = Orvel::Socket::NowMs();
    char address[Orvel::SocketAddress::kTextSize] = {}, origin[Orvel::SocketAddress::kTextSize];
    std::strncpy(address, peer ? peer : "", sizeof address - 1);
    NetworkAdmission::Origin(address, origin);
    // A full game turns further players away at once instead of leaving
    // them connected to nobody until their wait runs out. When the
    // waiting connections fill their room, the oldest that has said
    // nothing at all makes way: silent connections keep no player out.
    if (static_cast<int>(clients.size()) >= maxClients ||
        !admission.Allow(address, now, PendingFrom(origin), kMaxPendingPerAddress) ||
        (static_cast<int>(pending.size()) >= kMaxPending && !MakeRoom())) {
        s->Close();
        return;
    }
    s->SetNoDelay(false);
    auto client = std::make_unique<NetworkGameClient>();
    client->socket = std::move(s);
    client->acceptedMs = client->heardMs = now;
    std::memcpy(client->address, address, sizeof address);
    std::memcpy(client->origin, origin, sizeof origin);
    if (welcome(*client)) pending.push_back(std::move(client));
}

bool NetworkTransport::MakeRoom() {
    size_t oldest = pending.size();
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i]->incoming.empty() &&
            (oldest == pending.size() || pending[i]->acceptedMs < pending[oldest]->acceptedMs))
            oldest = i;
    if (oldest == pending.size()) return false;
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(oldest));
    return true;
}

void NetworkTransport::RemoveClient(size_t i) {
    if (i < clients.size()) clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
}

bool NetworkTransport::SendTo(NetworkGameClient& client, Orvel::NetworkData& data) {
    if (!client.socket) return false;
    data.WriteHeader();
    if (!client.out.Send(*client.socket, data.Data(), data.Size())) return false;
    bytesSent += data.Size();
    return true;
}

bool NetworkTransport::Pump(NetworkGameClient& client) { return client.socket && client.out.Pump(*client.socket); }

void NetworkTransport::Drain(uint32_t waitMs) {
    const uint64_t end = Orvel::Socket::NowMs() + waitMs;
    for (;;) {
        bool open = false;
        for (const auto& c : clients) {
            if (!c->socket || !c->socket->IsOpen() || !Pump(*c)) continue;
            // What it still says is passed over: a connection closed with
            // bytes unread is reset, and the end of the game would be lost
            // on its way. The client closes once it has read the end.
            Receipt r = Receipt::Whole;
            while (r == Receipt::Whole) r = Take(*c);
            if (r == Receipt::Partial)
                open = true;
            else
                c->socket->Close();
        }
        if (!open || Orvel::Socket::NowMs() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ClearIn();
    // The game is over for those that hung up: nothing more goes to them.
    for (size_t i = clients.size(); i-- > 0;)
        if (!clients[i]->socket || !clients[i]->socket->IsOpen()) RemoveClient(i);
}

bool NetworkTransport::Readable(const NetworkGameClient& client, uint32_t waitMs) const {
    return client.socket && client.socket->WaitReadable(waitMs / 1000, static_cast<long>(waitMs % 1000) * 1000);
}

NetworkTransport::Receipt NetworkTransport::Take(NetworkGameClient& client) {
    if (!client.socket || !client.socket->IsOpen()) return Receipt::Broken;
    return ReadIncoming(client, Orvel::NetworkData::kMaxSize);
}

bool NetworkTransport::Await(NetworkGameClient& client, uint32_t waitMs) {
    // The rest of the last message goes out while the answer is awaited: the
    // client answers once it has all of it.
    return client.socket && client.out.WaitReadable(*client.socket, waitMs);
}

bool NetworkTransport::ReceiveFrom(NetworkGameClient& client, uint32_t waitMs) {
    client.awaitingReply = false;
    const uint64_t waitEnd = Orvel::Socket::NowMs() + waitMs;
    for (;;) {
        const Receipt r = Take(client);
        if (r == Receipt::Whole) return true;
        if (r != Receipt::Partial) return false;
        const uint64_t now = Orvel::Socket::NowMs();
        if (now >= waitEnd || !Await(client, static_cast<uint32_t>(waitEnd - now))) return false;
    }
}

// ---------------------------------------------------------------------------
// Client

bool NetworkTransport::StartConnect(const std::vector<Orvel::SocketAddress>& addresses) {
    return socket.ConnectTo(addresses, false);
}

namespace {

// A numeric address alone: names are looked up beside the frames, never here.
std::vector<Orvel::SocketAddress> Numeric(const char* address, uint16_t port) {
    Orvel::SocketAddress a;
    if (!Orvel::SocketAddress::FromNumeric(address, port, a)) return {};
    return {a};
}

}  // namespace

bool NetworkTransport::StartConnect(const char* address, uint16_t port) { return StartConnect(Numeric(address, port)); }

NetworkTransport::Link NetworkTransport::ConnectToHost(const char* address, uint16_t port) {
    return ConnectToHost(Numeric(address, port));
}

NetworkTransport::Link NetworkTransport::ConnectToHost(const std::vector<Orvel::SocketAddress>& addresses) {
    if (!socket.IsOpen() && !StartConnect(addresses)) return Link::Failed;
    // Refused (the socket is closed then, and the next try starts anew) or
    // still on its way.
    if (!socket.WaitConnected(Orvel::Socket::kConnectPollMs)) return Link::Waiting;
    socket.SetBlocking(true);
    socket.SetNoDelay(false);
    return Link::Up;
}

bool NetworkTransport::HostReadable(uint32_t waitMs) {
    return socket.WaitReadable(waitMs / 1000, static_cast<long>(waitMs % 1000) * 1000);
}

bool NetworkTransport::ReceiveFromHost() {
    // Blocks until the host's next message, at most the silence limit.
    if (!inBuffer.Receive(socket)) return false;
    bytesReceived += inBuffer.Size();
    return true;
}

bool NetworkTransport::SendToHost(Orvel::NetworkData& data) {
    if (!data.Send(socket)) return false;
    bytesSent += data.Size();
    return true;
}

}  // namespace GAME
