/*
 * Keeps a hosted game's control connection to the game list's relay and turns the relay's requests
 * into player connections. Start begins connecting; Poll, called repeatedly, finishes the connect,
 * sends the HOST greeting once, reads newline-ended lines, pings while Open and advances pending
 * player connections. A PORT line moves Connecting to Open with the relay's port. Each OPEN line
 * starts a second connection that announces itself with DATA and is handed to the adopt callback.
 * A lost connection, a timeout, ERROR or an unreadable line all go through Fail, which closes
 * everything and keeps the reason until Start or Stop.
 */
#include "NetworkRelayLink.h"

#include "game/net/NetworkTransport.h"

namespace GAME {

namespace {

// A decimal number of 1..`digits` digits within 1..max.
bool ReadNumber(const std::string& text, size_t digits, uint32_t max, uint32_t& out) {
    // The digit bound keeps `v` within uint32_t. Example: "080" with 5 digits and max 65535 gives
    // 80; "0", "65536", "+1" or an empty text give false and leave `out` untouched.
    if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789") != std::string::npos) return false;
    uint32_t v = 0;
    for (char c : text) v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v == 0 || v > max) return false;
    out = v;
    return true;
}

// The line's words after the first, split at single blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    // The first word is kept, and at most four are taken, so a longer line matches none of the
    // one- to three-word forms. Each blank splits, so "PORT 5 " yields three words and fails the
    // PORT test.
    while (start <= line.size() && words.size() < 4) {
        const size_t blank = line.find(' ', start);
        words.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return words;
}

}  // namespace

NetworkRelayLink::Line NetworkRelayLink::Read(const std::string& line) {
    Line out;
    // An overlong line or any control character, a carriage return included, leaves the line as
    // default-built.
    if (line.size() > kMaxLineBytes) return out;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return out;
    const std::vector<std::string> w = Words(line);
    if (w.size() == 2 && w[0] == "PORT" && ReadNumber(w[1], 5, 65535, out.number)) {
        out.kind = Line::Kind::Port;
    } else if (w.size() == 3 && w[0] == "OPEN" && ReadNumber(w[1], 9, 999999999, out.number)) {
        // The player's address as the relay saw it: a numeric address, which
        // the admission counts and bans by.
        Orvel::SocketAddress a;
        // The size test keeps the text within the address buffer; out.text then holds the address
        // as Text writes it, not as the relay sent it.
        if (w[2].size() >= Orvel::SocketAddress::kTextSize || !Orvel::SocketAddress::FromNumeric(w[2].c_str(), 0, a))
            return out;
        char text[Orvel::SocketAddress::kTextSize] = {};
        a.Text(text);
        out.text = text;
        out.kind = Line::Kind::Open;
    } else if (w.size() == 1 && w[0] == "PONG") {
        out.kind = Line::Kind::Pong;
    } else if (line.compare(0, 6, "ERROR ") == 0 && line.size() > 6) {
        out.kind = Line::Kind::Error;
        out.text = line.substr(6);
    }
    return out;
}

bool NetworkRelayLink::Start(const std::vector<Orvel::SocketAddress>& relay, const char* text,
                             const std::string& gameToken) {
    // Stop first drops any earlier connection, buffers and reason, so a used link can be started
    // again.
    Stop();
    addresses = relay;
    addressText = text ? text : "";
    token = gameToken;
    state = State::Connecting;
    startedMs = Orvel::Socket::NowMs();
    // An empty address list or token fails at once: the state is Failed and the reason is logged.
    if (addresses.empty() || token.empty() || !control.ConnectTo(addresses, false)) {
        Fail("the relay cannot be reached");
        return false;
    }
    return true;
}

void NetworkRelayLink::Stop() {
    control.Close();
    opening.clear();
    incoming.clear();
    state = State::Off;
    helloSent = false;
    port = 0;
    why.clear();
}

void NetworkRelayLink::Fail(const std::string& reason) {
    // Only the first failure after a start is logged; later calls just renew the reason.
    if (state != State::Failed) NetworkLog(("the relay: " + reason).c_str());
    control.Close();
    opening.clear();
    incoming.clear();
    port = 0;
    why = reason;
    state = State::Failed;
}

void NetworkRelayLink::Poll(bool taking, const Adopt& adopt) {
    if (state == State::Off || state == State::Failed) return;
    const uint64_t now = Orvel::Socket::NowMs();
    // Until the greeting is sent, each poll checks the connect without waiting: a closed socket
    // fails at once, a pending one fails kStartLimitMs after Start.
    if (!helloSent) {
        if (!control.WaitConnected(0)) {
            if (!control.IsOpen())
                Fail("the relay cannot be reached");
            else if (now - startedMs >= kStartLimitMs)
                Fail("the relay does not answer");
            return;
        }
        const std::string hello = "HOST " + token + "\n";
        if (!control.SendAll(hello.data(), static_cast<uint32_t>(hello.size()))) {
            Fail("the connection to the relay was lost");
            return;
        }
        helloSent = true;
        lastPingMs = now;
    }
    if (!ReadLines(taking)) return;
    // The limit counts from Start, so connecting and waiting for PORT share one kStartLimitMs.
    if (state == State::Connecting && now - startedMs >= kStartLimitMs) {
        Fail("the relay does not answer");
        return;
    }
    if (state == State::Open && now - lastPingMs >= kPingEveryMs) {
        static const char kPing[] = "PING\n";
        if (!control.SendAll(kPing, sizeof kPing - 1)) {
            Fail("the connection to the relay was lost");
            return;
        }
        lastPingMs = now;
    }
    MoveOpening(adopt);
}

bool NetworkRelayLink::ReadLines(bool taking) {
    for (;;) {
        char chunk[512];
        const int got = control.Receive(chunk, sizeof chunk);
        // Zero means the relay closed; a negative result with the socket still open only means no
        // data now.
        if (got == 0 || (got < 0 && !control.IsOpen())) {
            Fail("the connection to the relay was lost");
            return false;
        }
        if (got < 0) return true;  // nothing more now
        incoming.append(chunk, static_cast<size_t>(got));
        size_t end;
        while ((end = incoming.find('\n')) != std::string::npos) {
            const Line line = Read(incoming.substr(0, end));
            incoming.erase(0, end + 1);
            switch (line.kind) {
                case Line::Kind::Port:
                    if (state != State::Connecting) break;
                    port = static_cast<uint16_t>(line.number);
                    state = State::Open;
                    break;
                case Line::Kind::Open:
                    // OPEN requests that come before the port, or while not taking, are dropped.
                    if (state == State::Open && taking) OpenFor(line.number, line.text);
                    break;
                case Line::Kind::Error: Fail("the relay refused: " + line.text); return false;
                case Line::Kind::Pong: break;
                case Line::Kind::Unknown: Fail("the relay said what cannot be read"); return false;
            }
        }
        // A partial line longer than kMaxLineBytes fails, which bounds the buffer.
        if (incoming.size() > kMaxLineBytes) {
            Fail("the relay said what cannot be read");
            return false;
        }
    }
}

void NetworkRelayLink::OpenFor(uint32_t id, const std::string& address) {
    // More than the game can take at once would only wait; the relay closes
    // a player's connection that nobody came for.
    if (opening.size() >= kMaxOpening) return;
    auto o = std::make_unique<Opened>();
    o->id = id;
    o->address = address;
    o->startedMs = Orvel::Socket::NowMs();
    o->socket = std::make_unique<Orvel::Socket>();
    if (!o->socket->ConnectTo(addresses, false)) return;
    opening.push_back(std::move(o));
}

void NetworkRelayLink::MoveOpening(const Adopt& adopt) {
    const uint64_t now = Orvel::Socket::NowMs();
    for (size_t i = 0; i < opening.size();) {
        Opened& o = *opening[i];
        bool done = false;
        // A connected entry announces itself with the token and the relay's id for that player; an
        // entry that fails to send is dropped all the same.
        if (o.socket->WaitConnected(0)) {
            const std::string data = "DATA " + token + " " + std::to_string(o.id) + "\n";
            if (o.socket->SendAll(data.data(), static_cast<uint32_t>(data.size()))) {
                // From here on the connection is the player's, as if accepted.
                o.socket->SetBlocking(true);
                // `adopt` takes the socket. The address text is freed when the entry is erased
                // just below, so `adopt` must copy it to keep it.
                adopt(std::move(o.socket), o.address.c_str());
            }
            done = true;
        } else if (!o.socket->IsOpen() || now - o.startedMs >= kStartLimitMs) {
            done = true;
        }
        if (done) {
            // Erasing without advancing `i` keeps the next entry, now at `i`, from being skipped.
            opening.erase(opening.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

}  // namespace GAME
