#pragma once
// The session's connections and the whole messages that travel on them.
//
// The host listens and keeps one connection per client. What it sends a
// client goes out through that client's queue and never waits for it: a
// client that stops reading fills its queue and is dropped, the others play
// on. A connection is taken only when the game has room and its address may
// come (NetworkAdmission); it waits apart until its first message has come
// whole and the session has judged it, and is closed when that message is
// too long, broken or late. A client keeps one connection to the host.
//
// Messages are Orvel::NetworkData: the transport sends them and receives
// them whole, bounded in size and in time (a peer silent past its limit
// counts as gone), and counts the bytes. What the chunks mean is the
// session's (NetworkGame).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/TString.h"
#include "engine/net/NetworkData.h"
#include "engine/net/SendQueue.h"
#include "engine/net/Socket.h"
#include "game/net/NetworkAdmission.h"
#include "game/net/NetworkLobby.h"

namespace GAME {

// One connected client as the host sees it; on a client, a record of the
// lobby list (a name, and the id for the host's).
struct NetworkGameClient {
    // The connection (the transport's).
    std::unique_ptr<Orvel::Socket> socket;
    // What the host sends it goes out through this, never waiting for it.
    Orvel::SendQueue out;
    bool awaitingReply = false;                          // a message went out and its answer is not read yet
    uint64_t acceptedMs = 0;                             // when the connection was taken
    char address[Orvel::SocketAddress::kTextSize] = {};  // the peer's address (an IPv4 one as IPv4)
    char origin[Orvel::SocketAddress::kTextSize] = {};   // what admission counts it as (NetworkAdmission::Origin)
    std::vector<uint8_t> incoming;                       // the message on its way, as far as it came
    uint64_t heardMs = 0;                                // when its last bytes came (or it was taken)

    // Who it is and how far it has come (the session's; the transport does
    // not look at these).
    int32_t id = 0;
    Orvel::StringDynA name;
    // Joining: a connection is a client only once it said hello.
    bool greeted = false;
    uint32_t extensions = 0;                       // what both sides understand (ChunkExtensions)
    bool announced = false;                        // it sent ChunkExtensions (answered once)
    uint32_t framesSent = 0;                       // frame messages sent to it
    uint32_t framesReceived = 0, framesTaken = 0;  // its last ChunkFrameAck
    uint64_t behindSinceMs = 0;                    // since when it is too far behind (0: it is not)
    bool inputArrived = false;                     // inputs came since the last frame went out
    int32_t delayAverage = -1;                     // its input delay in 1/256 frames (-1: none yet)
    // It changed the pause in the message being read (one message is its
    // answer for one of its frames): more requests in the same message are
    // ignored, so one client cannot flip it back and forth.
    bool pausedThisFrame = false;
    // Predicted rounds: the frame the inputs of the message being read are
    // meant for (chunk 22; none before it), and the newest such frame since
    // the host's last frame with when it came (told back in chunk 23).
    bool inputTagged = false;
    int32_t tagRound = 0, tagFrame = 0;
    bool timingFresh = false;
    int32_t timingRound = 0, timingFrame = 0, timingArrived = 0;
};

// A line for whoever runs the program (stderr).
void NetworkLog(const char* text);

// Why the host let a client go.
enum class DropReason : uint8_t {
    Left,          // it closed the connection
    NoAnswer,      // nothing came from it for the answer limit
    HalfMessage,   // a message of it stayed unfinished for the answer limit
    TooFarBehind,  // a pipelined round: it stayed too many frames behind for the answer limit
    NotReading,    // it does not take what is sent to it
    Refused,       // it sent what cannot be taken (a message too long, a hello of another version)
};

class NetworkTransport {
public:
    // Joining: the longest first message, the connections that may wait for
    // their hello at once (in all and from one address), and the connections
    // taken in one call of Accept.
    static constexpr uint32_t kMaxGreetingBytes = 65536;
    static constexpr int kMaxPending = 32;
    static constexpr int kMaxPendingPerAddress = NetworkLobby::kMaxClients;
    static constexpr int kMaxAcceptsPerFrame = 16;

    NetworkTransport();
    NetworkTransport(const NetworkTransport&) = delete;
    NetworkTransport& operator=(const NetworkTransport&) = delete;

    // Closes every connection and the listening socket, forgets the clients,
    // the waiting connections and every address, and counts from 0 again.
    void Reset();

    // The last message received, for reading (empty after ClearIn).
    Orvel::NetworkData& InBuffer() { return inBuffer; }
    const Orvel::NetworkData& InBuffer() const { return inBuffer; }
    void ClearIn();

    // Host ---------------------------------------------------------------

    // Listens on the port (0: one the system chooses, see LocalPort).
    bool Listen(uint16_t port);
    bool Listening() const { return socket.IsOpen(); }
    uint16_t LocalPort() const { return socket.LocalPort(); }
    // No more connections: the listening socket and the waiting ones close.
    void CloseListening();

    // Moves the waiting connections on without waiting: what is queued for
    // them goes out, and one whose first message has come whole is handed to
    // `greet` with that message in InBuffer. One that `greet` takes becomes a
    // client while fewer than maxClients are in; one it refuses, one whose
    // first message is broken or longer than kMaxGreetingBytes, and one that
    // has not sent it whole within the answer limit are closed.
    void ServePending(int maxClients, const std::function<bool(NetworkGameClient&)>& greet);
    // Takes connections that knock (at most kMaxAcceptsPerFrame) while fewer
    // than maxClients are in and the admission allows their address; the
    // others are closed at once, before their id (a client hears that the
    // game is busy). With kMaxPending connections waiting already, the oldest
    // of them that has sent nothing makes way for the newcomer. Each one taken is handed to `welcome`, which
    // gives it its id and first message, and waits for its hello unless
    // `welcome` failed.
    void Accept(int maxClients, const std::function<bool(NetworkGameClient&)>& welcome);
    // Takes a connection that came another way than the listening socket (a
    // player's connection through the relay, with the player's address as
    // the relay saw it) exactly as Accept takes one.
    void Admit(std::unique_ptr<Orvel::Socket> connection, const char* address, int maxClients,
               const std::function<bool(NetworkGameClient&)>& welcome);
    size_t PendingCount() const { return pending.size(); }
    // The host removed a client from this address: it may not come again.
    void Ban(const char* address) { admission.Ban(address); }

    size_t ClientCount() const { return clients.size(); }
    NetworkGameClient& Client(size_t i) { return *clients[i]; }
    const NetworkGameClient& Client(size_t i) const { return *clients[i]; }
    const std::vector<std::unique_ptr<NetworkGameClient>>& Clients() const { return clients; }
    // Closes the connection and forgets the client.
    void RemoveClient(size_t i);

    // Queues the message for the client and sends what its socket takes now.
    // False when the connection failed or the client does not take what is
    // sent to it (its queue would overflow): the caller drops it.
    bool SendTo(NetworkGameClient& client, Orvel::NetworkData& data);
    // Sends more of what is queued for the client. False when that failed.
    bool Pump(NetworkGameClient& client);
    // Before the connections close (the host's last message went out): what
    // is queued for the clients goes out, and each is given until it closes
    // its end, at most waitMs in all, so that a client far behind still
    // reads the end of the game. What they send meanwhile is passed over;
    // those that hung up are forgotten.
    void Drain(uint32_t waitMs);
    // Something has come from the client (or it went away) within waitMs.
    bool Readable(const NetworkGameClient& client, uint32_t waitMs = 0) const;
    // What came of a client's next message without waiting: it is whole (in
    // InBuffer), more is to come, the client closed the connection, or what
    // came cannot be a message (longer than any message may be) or the
    // connection failed.
    enum class Receipt { Whole, Partial, Closed, Broken };
    Receipt Take(NetworkGameClient& client);
    // Waits at most waitMs for more from the client, sending what is queued
    // for it meanwhile (it may need the rest of a message before it answers).
    // False when the time ran out or the connection failed.
    bool Await(NetworkGameClient& client, uint32_t waitMs);
    // Receives the client's next message whole into InBuffer within waitMs
    // (Take and Await). The awaited answer counts as read. False when the
    // time ran out or the connection failed: the caller drops it.
    bool ReceiveFrom(NetworkGameClient& client, uint32_t waitMs);

    // Client -------------------------------------------------------------

    // Starts a connection to the host without waiting for it: to each of its
    // addresses in turn (Orvel::Socket::ConnectTo), or to a numeric address.
    bool StartConnect(const std::vector<Orvel::SocketAddress>& addresses);
    bool StartConnect(const char* address, uint16_t port);
    enum class Link { Failed, Waiting, Up };
    // Whether the connection stands, waiting a few milliseconds at most (it
    // starts one when there is none). Once up, the connection blocks on
    // reads and keeps Nagle's algorithm off. When every address refused,
    // the connection is closed, so the next call starts anew.
    Link ConnectToHost(const std::vector<Orvel::SocketAddress>& addresses);
    Link ConnectToHost(const char* address, uint16_t port);
    // Something has come from the host (or it went away) within waitMs.
    bool HostReadable(uint32_t waitMs = 0);
    // Receives the host's next message whole into InBuffer, waiting at most
    // the silence limit. False when it did not come or the connection failed.
    bool ReceiveFromHost();
    // The host closed the connection (rather than falling silent, failing or
    // sending what is no message).
    bool HostClosed() const { return socket.ClosedByPeer(); }
    // Sends the whole message to the host. False when the connection failed.
    bool SendToHost(Orvel::NetworkData& data);

    // Bytes sent and received since the last Reset.
    uint64_t BytesSent() const { return bytesSent; }
    uint64_t BytesReceived() const { return bytesReceived; }

private:
    friend struct NetworkGameTestAccess;

    // Connections of this origin that have not said hello yet.
    int PendingFrom(const char* origin) const;
    // Closes the oldest waiting connection that has sent nothing at all;
    // false when every waiting one has begun its first message.
    bool MakeRoom();
    // Reads what has come of a connection's next message, without waiting.
    // A message announced longer than maxBytes is Broken.
    Receipt ReadIncoming(NetworkGameClient& c, uint32_t maxBytes);

    // The listening socket on the host, the connection to the host on a client.
    Orvel::Socket socket;
    Orvel::NetworkData inBuffer{8192};
    std::vector<std::unique_ptr<NetworkGameClient>> clients;
    std::vector<std::unique_ptr<NetworkGameClient>> pending;  // not greeted yet
    NetworkAdmission admission;
    uint64_t bytesSent = 0, bytesReceived = 0;
};

}  // namespace GAME
