#include "services/gameserver/GameService.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>

namespace GameServer {

namespace {

int64_t WallClockSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Names and passwords are printed in the menus and logs: well-formed UTF-8
// (no overlong forms, surrogates or code points above U+10FFFF) without
// control characters (C0, DEL and C1).
bool IsPrintable(const std::string& text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) {
                return false;
            }
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1Fu, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0Fu, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07u, least = 0x10000;
        } else {
            return false;  // a continuation byte without a lead, or 0xF8..0xFF
        }
        if (n - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (d & 0x3Fu);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x80 && code <= 0x9F)) {
            return false;
        }
        i += length;
    }
    return true;
}

// A port as the game writes it: 1 to 5 decimal digits, 1..65535.
bool ParsePort(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    *port = value;
    return true;
}

// What a host says of its lobby: up to three digits of players, and one of
// the state words.
bool ParsePlayers(const std::string& text, int* players) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    if (value > kMaxPlayers) {
        return false;
    }
    *players = value;
    return true;
}

bool ParseState(const std::string& text, LobbyState* state) {
    if (text == "open") {
        *state = LobbyState::Open;
    } else if (text == "full") {
        *state = LobbyState::Full;
    } else if (text == "running") {
        *state = LobbyState::Running;
    } else {
        return false;
    }
    return true;
}

// A game's key among the outcomes of the reachability checks: each of its
// addresses is checked on its own.
std::string ReachKey(const std::string& product, const std::string& name, bool ipv6) {
    return product + '\n' + name + (ipv6 ? "\n6" : "\n4");
}
// A game's key at the relay: names match as the list matches them.
std::string RelayKey(const std::string& product, const std::string& name) {
    return product + '\n' + GameList::NameKey(name);
}

const char* StateWord(LobbyState state) {
    switch (state) {
        case LobbyState::Full: return "full";
        case LobbyState::Running: return "running";
        default: return "open";
    }
}

}  // namespace

std::string GameService::RelayTokenAddress(const std::string& product, const std::string& name,
                                           const std::string& requestAddress) {
    in_addr four{};
    in6_addr six{};
    const bool relayFour = inet_pton(AF_INET, relayAddress_.c_str(), &four) == 1;
    const bool relaySix = !relayFour && inet_pton(AF_INET6, relayAddress_.c_str(), &six) == 1;
    // A name: the host reaches it by whichever family its resolver gives.
    if ((!relayFour && !relaySix) || relaySix == IsIPv6Address(requestAddress)) return requestAddress;
    ListedGame game;
    if (list_.Join(product, name, clock_(), &game) != JoinResult::Found) return std::string();
    return relaySix ? game.address6 : game.address;
}

GameService::GameService(GameList& list, std::function<int64_t()> clock, const ReachLimits& reach, Relay* relay,
                         const std::string& relayAddress)
    : list_(list),
      clock_(clock ? std::move(clock) : std::function<int64_t()>(WallClockSeconds)),
      reach_(reach),
      relay_(relayAddress.empty() ? nullptr : relay),
      relayAddress_(relayAddress) {}

Answer GameService::Refusal(int status, const std::string& reason) {
    Answer a;
    a.status = status;
    a.body = "{}error: " + reason + "\n";
    return a;
}

std::string GameService::HostAddress(const std::string& remoteAddress) {
    std::string address = remoteAddress;
    const std::string mapped = "::ffff:";
    if (address.size() > mapped.size() && address.compare(0, mapped.size(), mapped) == 0 &&
        address.find(':', mapped.size()) == std::string::npos) {
        address = address.substr(mapped.size());
    }
    in_addr parsed{};
    if (address.size() <= 15 && inet_pton(AF_INET, address.c_str(), &parsed) == 1) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &parsed, text, sizeof text);
        return text;
    }
    // An IPv6 caller: its address as others can use it (not a link-local
    // one, which names no place beyond the caller's own link).
    in6_addr parsed6{};
    if (address.size() >= INET6_ADDRSTRLEN || inet_pton(AF_INET6, address.c_str(), &parsed6) != 1 ||
        IN6_IS_ADDR_UNSPECIFIED(&parsed6) || IN6_IS_ADDR_LINKLOCAL(&parsed6) || IN6_IS_ADDR_MULTICAST(&parsed6) ||
        IN6_IS_ADDR_V4MAPPED(&parsed6)) {
        return std::string();
    }
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &parsed6, text, sizeof text);
    return text;
}

bool GameService::CameOverIPv6(const std::string& remoteAddress) {
    in6_addr parsed{};
    return remoteAddress.size() < INET6_ADDRSTRLEN && inet_pton(AF_INET6, remoteAddress.c_str(), &parsed) == 1 &&
           !IN6_IS_ADDR_V4MAPPED(&parsed);
}

Answer GameService::Handle(const Parameters& parameters, const std::string& remoteAddress) {
    if (parameters.size() > kMaxParameters) {
        return Refusal(400, "too many parameters");
    }
    const std::string* cmd = nullptr;
    const std::string* game = nullptr;
    const std::string* name = nullptr;
    const std::string* port = nullptr;
    const std::string* pass = nullptr;
    const std::string* players = nullptr;
    const std::string* state = nullptr;
    const std::string* relay = nullptr;
    for (const auto& p : parameters) {
        const std::string** slot = p.first == "cmd"       ? &cmd
                                   : p.first == "game"    ? &game
                                   : p.first == "name"    ? &name
                                   : p.first == "port"    ? &port
                                   : p.first == "pass"    ? &pass
                                   : p.first == "players" ? &players
                                   : p.first == "state"   ? &state
                                   : p.first == "relay"   ? &relay
                                                          : nullptr;
        if (!slot) {
            continue;  // other keys are ignored, as a web script would
        }
        if (*slot) {
            return Refusal(400, "parameter \"" + p.first + "\" given twice");
        }
        *slot = &p.second;
    }
    if (!cmd) {
        return Refusal(400, "missing cmd");
    }
    const bool start = *cmd == "startgame";
    const bool listing = *cmd == "listgames";
    const bool end = *cmd == "endgame";
    if (!start && !listing && !end && *cmd != "joingame") {
        return Refusal(400, "unknown cmd");
    }
    // The game leaves out parameters whose value is empty.
    const std::string product = game ? *game : std::string();
    if (product.size() > kMaxProductBytes || !IsPrintable(product)) {
        return Refusal(400, "bad game");
    }
    if (listing) {
        // Names and how each game stands; where the games are is told only
        // to a join that names one.
        std::vector<ListedGame> games;
        if (!list_.Games(product, clock_(), kMaxListedGames, &games)) {
            return Refusal(500, "the list cannot be read");
        }
        Answer a;
        a.body = "{games\n";
        // Each game's reach as this caller would join it: at its address of
        // the caller's family, else its IPv4 one; a game with neither for
        // this caller (IPv6 only, asked over IPv4) cannot be reached from here.
        const bool callerSix = CameOverIPv6(remoteAddress);
        for (const ListedGame& g : games) {
            const bool six = callerSix && !g.address6.empty();
            const Reach reach =
                six || !g.address.empty() ? reach_.Last(ReachKey(product, g.name, six)) : Reach::Refused;
            a.body += g.name + "\t" + std::to_string(g.players) + "\t" + StateWord(g.state) + "\t" +
                      (reach == Reach::Reachable ? "yes"
                       : reach == Reach::Unknown ? "unknown"
                                                 : "no") +
                      "\n";
        }
        a.body += "}\n";
        return a;
    }
    if (!name || name->empty()) {
        return Refusal(400, "missing name");
    }
    if (name->size() > kMaxNameBytes) {
        return Refusal(400, "name longer than " + std::to_string(kMaxNameBytes) + " bytes");
    }
    if (!IsPrintable(*name)) {
        return Refusal(400, "bad name");
    }
    int portNumber = 0;
    if (port && !ParsePort(*port, &portNumber)) {
        return Refusal(400, "bad port");
    }
    if (!start && !end) {
        ListedGame found;
        switch (list_.Join(product, *name, clock_(), &found)) {
            case JoinResult::Found: {
                Answer a;
                // A game relayed at the moment is joined at the relay.
                const int relayPort = relay_ ? relay_->GamePort(RelayKey(product, *name)) : 0;
                if (relayPort > 0) {
                    a.body = "{" + relayAddress_ + "}\nport=" + std::to_string(relayPort) + "\n";
                } else if (CameOverIPv6(remoteAddress) && !found.address6.empty()) {
                    // A caller over IPv6 joins the host over IPv6 where it can.
                    a.body = "{" + found.address6 + "}\nport=" + std::to_string(found.port6) + "\n";
                } else if (!found.address.empty()) {
                    // Everybody else at its IPv4 address: a classic game asks
                    // over IPv4 and reads only IPv4 addresses.
                    a.body = "{" + found.address + "}\nport=" + std::to_string(found.port) + "\n";
                } else {
                    return Refusal(404, "the host of that game is reachable over IPv6 only");
                }
                return a;
            }
            case JoinResult::UnknownGame: return Refusal(404, "no such game");
            case JoinResult::StoreFailed: break;
        }
        return Refusal(500, "the list cannot be read");
    }
    if (!port) {
        return Refusal(400, "missing port");
    }
    const std::string password = pass ? *pass : std::string();
    if (password.size() > kMaxPasswordBytes) {
        return Refusal(400, "password longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
    }
    StartRequest request;
    request.address = HostAddress(remoteAddress);
    if (request.address.empty()) {
        // An address nobody else could use to join.
        return Refusal(400, "the host's address cannot be joined from elsewhere");
    }
    const bool six = IsIPv6Address(request.address);
    request.product = product;
    request.name = *name;
    request.password = password;
    request.port = portNumber;
    if (end) {
        switch (list_.End(request, clock_())) {
            case EndResult::Ended: {
                reach_.Forget(ReachKey(product, *name, false));
                reach_.Forget(ReachKey(product, *name, true));
                if (relay_) relay_->Forget(RelayKey(product, *name));
                Answer a;
                a.body = "{ended}\n";
                return a;
            }
            case EndResult::UnknownGame: return Refusal(404, "no such game");
            case EndResult::NotItsHost: return Refusal(403, "not the host of that game");
            case EndResult::StoreFailed: break;
        }
        return Refusal(500, "the list cannot be written");
    }
    // What the host says of its lobby (a classic game says nothing).
    if (players && !ParsePlayers(*players, &request.players)) {
        return Refusal(400, "bad players");
    }
    if (state && !ParseState(*state, &request.state)) {
        return Refusal(400, "bad state");
    }
    if (relay && *relay != "0" && *relay != "1") {
        return Refusal(400, "bad relay");
    }
    switch (list_.Start(request, clock_())) {
        case StartResult::Taken:
        case StartResult::Renewed: {
            // Only the address the announcement came from is ever tried, a
            // moment later; the answer says what the last check of the
            // game's address of that family found.
            const Reach reach = reach_.Request(ReachKey(product, *name, six), request.address, portNumber, clock_());
            Answer a;
            a.body = std::string("{master}\nreachable=") + ReachWords(reach) + "\n";
            if (relay_ && relay && *relay == "1") {
                // The same host keeps its token; a game taken by another gets
                // a new one. The relay takes its host only from the address
                // the token was given to: where the relay's address is of one
                // family, that is the game's address of that family (none is
                // offered before the host announced itself over it).
                const std::string tokenAddress = RelayTokenAddress(product, *name, request.address);
                const std::string token =
                    tokenAddress.empty() ? std::string() : relay_->Token(RelayKey(product, *name), tokenAddress);
                if (!token.empty()) {
                    a.body +=
                        "relay=" + relayAddress_ + " " + std::to_string(relay_->ControlPort()) + " " + token + "\n";
                }
            }
            return a;
        }
        case StartResult::NameTaken: return Refusal(409, "name taken by another host");
        case StartResult::WrongPassword: return Refusal(403, "wrong password");
        case StartResult::ListFull: return Refusal(503, "the list is full");
        case StartResult::AddressFull: return Refusal(503, "too many games from this address");
        case StartResult::StoreFailed: break;
    }
    return Refusal(500, "the list cannot be written");
}

}  // namespace GameServer
