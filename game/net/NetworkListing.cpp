#include "NetworkListing.h"

#include <cstring>

#include "engine/core/Settings.h"

namespace GAME {

namespace {

// The list service of the project, on this machine; the setting "gameserver"
// points elsewhere.
constexpr const char* kBuiltInServer = "http://127.0.0.1:4780/orvelgameserver.php";

// The first line between the braces of an answer to "listgames".
constexpr const char* kGamesMarker = "games";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number of at most `digits` digits (no sign, no blanks).
bool ReadNumber(const char* text, size_t n, uint32_t digits, uint32_t& out) {
    if (n == 0 || n > digits) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    out = v;
    return true;
}

bool Same(const char* text, size_t n, const char* word) {
    return std::strlen(word) == n && std::memcmp(text, word, n) == 0;
}

// One line "name TAB players TAB state", later fields ignored; false when it
// makes no game (no name, a name too long or with control characters).
bool ReadGameLine(const char* line, size_t n, ListedGameInfo& game) {
    const char* fields[3] = {};
    size_t lengths[3] = {};
    size_t field = 0;
    const char* start = line;
    for (size_t i = 0; i <= n && field < 3; ++i) {
        if (i == n || line[i] == '\t') {
            fields[field] = start;
            lengths[field] = static_cast<size_t>(line + i - start);
            ++field;
            start = line + i + 1;
        }
    }
    const size_t nameLength = lengths[0];
    if (nameLength == 0 || nameLength > NetworkListing::kMaxNameLength) return false;
    for (size_t i = 0; i < nameLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(fields[0][i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    game.name.Set(fields[0], static_cast<int>(nameLength));
    // A count or a state that cannot be read is left unsaid.
    uint32_t players = 0;
    game.players = field > 1 && ReadNumber(fields[1], lengths[1], 3, players) && players <= 255 ? players : 0;
    game.state = ListedGameState::Open;
    if (field > 2 && Same(fields[2], lengths[2], "full")) game.state = ListedGameState::Full;
    if (field > 2 && Same(fields[2], lengths[2], "running")) game.state = ListedGameState::Running;
    return true;
}

}  // namespace

void NetworkListing::ServerBase(Orvel::StringDynA& out) {
    const Orvel::StringDynA& setting = Orvel::Settings::Instance().Get("gameserver");
    out = setting.IsEmpty() ? Orvel::StringDynA(kBuiltInServer) : setting;
}

const char* NetworkListing::StateWord(ListedGameState state) {
    switch (state) {
        case ListedGameState::Full: return "full";
        case ListedGameState::Running: return "running";
        default: return "open";
    }
}

namespace {

// ":port" at p (1..65535), then only blanks; where there is no ":", only blanks.
bool ReadPortAndEnd(const char* p, uint16_t* port) {
    if (*p == ':') {
        if (!port) return false;
        const char* begin = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        uint32_t n = 0;
        if (!ReadNumber(begin, static_cast<size_t>(p - begin), 5, n) || n == 0 || n > 65535) return false;
        while (IsBlank(*p)) ++p;
        if (*p) return false;
        *port = static_cast<uint16_t>(n);
        return true;
    }
    while (IsBlank(*p)) ++p;
    return *p == 0;
}

// An IPv6 address of `n` characters at `text`, checked by the socket's own reader.
bool ReadIPv6(const char* text, size_t n, Orvel::StringDynA& out) {
    // The longest: eight groups, an IPv4 tail and a zone (an interface name).
    constexpr size_t kLongest = 63;
    if (n == 0 || n > kLongest || !std::memchr(text, ':', n)) return false;
    char buffer[kLongest + 1];
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    Orvel::SocketAddress a;
    if (!Orvel::SocketAddress::FromNumeric(buffer, 0, a)) return false;
    out.Set(buffer, static_cast<int>(n));
    return true;
}

}  // namespace

bool NetworkListing::CanonicalAddress(const char* text, Orvel::StringDynA& out, uint16_t* port) {
    if (!text) return false;
    while (IsBlank(*text)) ++text;
    uint16_t given = 0;
    if (*text == '[') {
        const char* close = std::strchr(text, ']');
        Orvel::StringDynA v6;
        if (!close || !ReadIPv6(text + 1, static_cast<size_t>(close - text - 1), v6) ||
            !ReadPortAndEnd(close + 1, port ? &given : nullptr))
            return false;
        out = v6;
        if (port && given) *port = given;
        return true;
    }
    // Without brackets an IPv6 address takes no port: its last group could be one.
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1])) --n;
    if (ReadIPv6(text, n, out)) return true;
    uint32_t parts[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        const char* begin = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (!ReadNumber(begin, static_cast<size_t>(p - begin), 3, parts[i]) || parts[i] > 255) return false;
        if (i < 3 && *p++ != '.') return false;
    }
    if (!ReadPortAndEnd(p, port ? &given : nullptr)) return false;
    out.Format("%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    if (port && given) *port = given;
    return true;
}

bool NetworkListing::ReadGames(const Orvel::StringDynA& body, std::vector<ListedGameInfo>& out) {
    out.clear();
    Orvel::StringDynA text(body);
    Orvel::WebAccess::KeepBraced(text);
    const char* p = text.CStr();
    const char* end = p + text.Length();
    // The marker alone on the first line: a classic script's answer (an
    // address, "master", an error) never is.
    const size_t marker = std::strlen(kGamesMarker);
    if (static_cast<size_t>(end - p) < marker || std::memcmp(p, kGamesMarker, marker) != 0) return false;
    p += marker;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p != '\n') return false;
    while (p < end && out.size() < kMaxGames) {
        if (*p == '\n') {
            ++p;
            continue;
        }
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        size_t n = static_cast<size_t>(lineEnd - p);
        if (n > 0 && p[n - 1] == '\r') --n;
        ListedGameInfo game;
        if (ReadGameLine(p, n, game)) out.push_back(game);
        p = lineEnd;
    }
    return true;
}

namespace {

// The text after "\nKEY=" on a line after the last brace, up to its end;
// false when there is no such line.
bool LineAfterBraces(const Orvel::StringDynA& body, const char* key, const char*& line, size_t& n) {
    const char* text = body.CStr();
    const char* brace = std::strrchr(text, '}');
    Orvel::StringDynA marker;
    marker.Format("\n%s=", key);
    const char* found = std::strstr(brace ? brace : text, marker.CStr());
    if (!found) return false;
    line = found + marker.Length();
    n = std::strcspn(line, "\r\n");
    return true;
}

}  // namespace

ListedReach NetworkListing::ReadReach(const Orvel::StringDynA& body, bool* said) {
    // The line after the braces: "reachable=" and one of the list's words.
    static const struct {
        const char* words;
        ListedReach reach;
    } kWords[] = {{"yes", ListedReach::Reachable},
                  {"no refused", ListedReach::Refused},
                  {"no no-answer", ListedReach::NoAnswer},
                  {"no unroutable", ListedReach::Unroutable}};
    const char* line = nullptr;
    size_t n = 0;
    const bool found = LineAfterBraces(body, "reachable", line, n);
    if (said) *said = found;
    if (!found) return ListedReach::Unknown;
    for (const auto& w : kWords)
        if (Same(line, n, w.words)) return w.reach;
    return ListedReach::Unknown;
}

bool NetworkListing::ReadRelay(const Orvel::StringDynA& body, RelayOffer& out) {
    const char* line = nullptr;
    size_t n = 0;
    if (!LineAfterBraces(body, "relay", line, n) || n > 400) return false;
    // ADDRESS PORT TOKEN, single blanks.
    const char* first = static_cast<const char*>(std::memchr(line, ' ', n));
    if (!first) return false;
    const char* second =
        static_cast<const char*>(std::memchr(first + 1, ' ', static_cast<size_t>(line + n - first - 1)));
    if (!second) return false;
    const size_t addressLength = static_cast<size_t>(first - line);
    const size_t portLength = static_cast<size_t>(second - first - 1);
    const size_t tokenLength = static_cast<size_t>(line + n - second - 1);
    uint32_t port = 0;
    if (!ReadNumber(first + 1, portLength, 5, port) || port == 0 || port > 65535) return false;
    if (tokenLength != 32) return false;
    for (size_t i = 0; i < tokenLength; ++i) {
        const char c = second[1 + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    Orvel::StringDynA address;
    address.Set(line, static_cast<int>(addressLength));
    Orvel::StringDynA numeric;
    if (!CanonicalAddress(address.CStr(), numeric) && !Orvel::WebAccess::IsHostName(address.CStr())) return false;
    out.address = numeric.IsEmpty() ? address : numeric;
    out.port = static_cast<uint16_t>(port);
    out.token.Set(second + 1, static_cast<int>(tokenLength));
    out.addresses.clear();
    return true;
}

uint16_t NetworkListing::ReadJoinPort(const Orvel::StringDynA& body) {
    const char* line = nullptr;
    size_t n = 0;
    uint32_t port = 0;
    if (!LineAfterBraces(body, "port", line, n) || !ReadNumber(line, n, 5, port) || port == 0 || port > 65535) return 0;
    return static_cast<uint16_t>(port);
}

bool NetworkListing::Begin(Kind what) {
    Cancel();
    kind = what;
    result = Result::Waiting;
    if (web.IsReady() && web.Request(query.CStr())) return true;
    Fail(false);
    return false;
}

bool NetworkListing::AskStart(const char* productId, const char* gameName, uint16_t port, const char* password,
                              uint32_t players, ListedGameState state, bool viaRelay) {
    Orvel::StringDynA base;
    ServerBase(base);
    Orvel::WebAccess_Query q(base.CStr());
    q.Add("cmd", "startgame");
    q.Add("game", productId);
    q.Add("name", gameName);
    q.AddUnsigned("port", port);
    q.Add("pass", password);
    // Beyond the classic parameters, after them.
    if (players) q.AddUnsigned("players", players);
    q.Add("state", StateWord(state));
    if (viaRelay) q.AddUnsigned("relay", 1);
    query = q.Url();
    return Begin(Kind::Start);
}

bool NetworkListing::AskJoin(const char* productId, const char* gameName, uint16_t port) {
    Orvel::StringDynA base;
    ServerBase(base);
    Orvel::WebAccess_Query q(base.CStr());
    q.Add("cmd", "joingame");
    q.Add("game", productId);
    q.Add("name", gameName);
    q.AddUnsigned("port", port);
    query = q.Url();
    joinPort = port;
    return Begin(Kind::Join);
}

bool NetworkListing::AskGames(const char* productId) {
    Orvel::StringDynA base;
    ServerBase(base);
    Orvel::WebAccess_Query q(base.CStr());
    q.Add("cmd", "listgames");
    q.Add("game", productId);
    query = q.Url();
    return Begin(Kind::Games);
}

bool NetworkListing::AskEnd(const char* productId, const char* gameName, uint16_t port, const char* password) {
    Orvel::StringDynA base;
    ServerBase(base);
    Orvel::WebAccess_Query q(base.CStr());
    q.Add("cmd", "endgame");
    q.Add("game", productId);
    q.Add("name", gameName);
    q.AddUnsigned("port", port);
    q.Add("pass", password);
    query = q.Url();
    return Begin(Kind::End);
}

void NetworkListing::Cancel() {
    web.Close();
    kind = Kind::None;
    result = Result::Idle;
    refused = resolving = false;
    addresses.clear();
    games.clear();
    relay = RelayOffer();
    answeredFamily = Orvel::WebAccess::Family::Any;
}

NetworkListing::Result NetworkListing::Fail(bool answered) {
    web.Close();
    result = Result::Failed;
    refused = answered;
    resolving = false;
    addresses.clear();
    games.clear();
    return result;
}

NetworkListing::Result NetworkListing::Poll() {
    if (result != Result::Waiting) return result;
    switch (web.Poll()) {
        case Orvel::WebAccess::Progress::Running: return result;
        case Orvel::WebAccess::Progress::Done: return Judge();
        default: return Fail(false);
    }
}

NetworkListing::Result NetworkListing::Judge() {
    if (resolving && kind == Kind::Start) {
        // The relay's name: without an address the game is listed all the
        // same, only not through the relay.
        for (const Orvel::StringDynA& found : web.Addresses()) {
            Orvel::SocketAddress a;
            if (Orvel::SocketAddress::FromNumeric(found.CStr(), relay.port, a)) relay.addresses.push_back(a);
        }
        web.Close();
        resolving = false;
        result = Result::Done;
        return result;
    }
    if (resolving) {
        // The host name of a join's answer, looked up: each of its addresses
        // is tried in turn.
        for (const Orvel::StringDynA& found : web.Addresses()) {
            Orvel::SocketAddress a;
            if (Orvel::SocketAddress::FromNumeric(found.CStr(), joinPort, a)) addresses.push_back(a);
        }
        if (addresses.empty()) return Fail(false);
        web.Close();
        resolving = false;
        result = Result::Done;
        return result;
    }
    Orvel::StringDynA answer;
    web.GetText(answer);
    answeredFamily = web.UsedFamily();
    web.Close();
    if (kind == Kind::Games) {
        if (!ReadGames(answer, games)) return Fail(true);
        result = Result::Done;
        return result;
    }
    RelayOffer offer;
    const bool offered = kind == Kind::Start && ReadRelay(answer, offer);
    if (kind == Kind::Start) reach = ReadReach(answer, &checksReach);
    // A join's answer may say at what port the host is reached (its
    // router's, or the relay's); a classic list does not.
    if (kind == Kind::Join) {
        const uint16_t given = ReadJoinPort(answer);
        if (given) joinPort = given;
    }
    Orvel::WebAccess::KeepBraced(answer);
    if (kind == Kind::Start || kind == Kind::End) {
        if (!answer.Equals(kind == Kind::Start ? "master" : "ended")) return Fail(true);
        result = Result::Done;
        if (offered) {
            relay = offer;
            Orvel::SocketAddress a;
            if (Orvel::SocketAddress::FromNumeric(relay.address.CStr(), relay.port, a)) {
                relay.addresses.push_back(a);
            } else if (web.RequestAddress(relay.address.CStr(), relay.port)) {
                // The relay's name is looked up beside the frames as well.
                result = Result::Waiting;
                resolving = true;
                return Poll();
            }
        }
        return result;
    }
    // A join: the host's address, or a name to look up first.
    if (answer.IsEmpty() || answer.Length() > kMaxAddressLength) return Fail(true);
    Orvel::StringDynA numeric;
    Orvel::SocketAddress a;
    if (CanonicalAddress(answer.CStr(), numeric)) {
        if (!Orvel::SocketAddress::FromNumeric(numeric.CStr(), joinPort, a)) return Fail(true);
        addresses.push_back(a);
        result = Result::Done;
        return result;
    }
    if (!web.RequestAddress(answer.CStr(), joinPort)) return Fail(true);
    resolving = true;
    return Poll();
}

}  // namespace GAME
