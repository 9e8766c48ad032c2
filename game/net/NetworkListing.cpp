#include "NetworkListing.h"

#include <cstring>

#include "engine/core/Settings.h"

namespace GAME {

namespace {

// The list service of the project, on this machine; the setting "gameserver"
// points elsewhere.
constexpr const char* kBuiltInServer = "http://127.0.0.1:4780/orvelgameserver.php";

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

bool NetworkListing::CanonicalAddress(const char* text, Orvel::StringDynA& out) {
    if (!text) return false;
    while (IsBlank(*text)) ++text;
    uint32_t parts[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        const char* begin = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (!ReadNumber(begin, static_cast<size_t>(p - begin), 3, parts[i]) || parts[i] > 255) return false;
        if (i < 3 && *p++ != '.') return false;
    }
    while (IsBlank(*p)) ++p;
    if (*p) return false;
    out.Format("%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return true;
}

bool NetworkListing::Begin(Kind what) {
    Cancel();
    kind = what;
    result = Result::Waiting;
    if (web.IsReady() && web.Request(query.CStr())) return true;
    Fail();
    return false;
}

bool NetworkListing::AskStart(const char* productId, const char* gameName, uint16_t port, const char* password,
                              uint32_t players, ListedGameState state) {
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

void NetworkListing::Cancel() {
    web.Close();
    kind = Kind::None;
    result = Result::Idle;
    resolving = false;
    address.Clear();
}

NetworkListing::Result NetworkListing::Fail() {
    web.Close();
    result = Result::Failed;
    resolving = false;
    address.Clear();
    return result;
}

NetworkListing::Result NetworkListing::Poll() {
    if (result != Result::Waiting) return result;
    switch (web.Poll()) {
        case Orvel::WebAccess::Progress::Running: return result;
        case Orvel::WebAccess::Progress::Done: return Judge();
        default: return Fail();
    }
}

NetworkListing::Result NetworkListing::Wait(uint32_t ms) {
    if (result != Result::Waiting) return result;
    if (web.Wait(ms) == Orvel::WebAccess::Progress::Running) return result;
    return Poll();
}

NetworkListing::Result NetworkListing::Judge() {
    if (resolving) {
        // The host name of a join's answer, looked up.
        if (!CanonicalAddress(web.Address().CStr(), address)) return Fail();
        web.Close();
        resolving = false;
        result = Result::Done;
        return result;
    }
    Orvel::StringDynA answer;
    web.GetText(answer);
    web.Close();
    Orvel::WebAccess::KeepBraced(answer);
    if (kind == Kind::Start) {
        if (!answer.Equals("master")) return Fail();
        result = Result::Done;
        return result;
    }
    // A join: the host's address, or a name to look up first.
    if (answer.IsEmpty() || answer.Length() > kMaxAddressLength) return Fail();
    if (CanonicalAddress(answer.CStr(), address)) {
        result = Result::Done;
        return result;
    }
    if (!web.RequestAddress(answer.CStr(), joinPort)) return Fail();
    resolving = true;
    return Poll();
}

}  // namespace GAME
