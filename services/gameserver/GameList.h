// The listed games, kept in an SQLite file so that a restart of the service
// forgets nothing. Every operation takes the current time in seconds from the
// caller (the service's clock, a test's clock), so expiry needs no waiting.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace GameServer {

struct ListLimits {
    int64_t expirySeconds = 600;      // a game not renewed for this long is forgotten
    int64_t maxGames = 10000;         // live games in the whole list
    int64_t maxGamesPerAddress = 32;  // live games at one address (see GameList::Origin)
};

enum class StartResult {
    Taken,          // a new game under that name
    Renewed,        // the same host again with the right password (its
                    // address of the request's family added or renewed)
    NameTaken,      // another live host holds the name
    WrongPassword,  // the same host, but not the password it gave
    ListFull,
    AddressFull,
    StoreFailed,  // the file could not be read or written
};

enum class JoinResult { Found, UnknownGame, StoreFailed };

enum class EndResult {
    Ended,        // its host took the game off the list
    UnknownGame,  // no live game of that name
    NotItsHost,   // not one of its addresses, or not the password the game was given
    StoreFailed,
};

// How a game stands, as its host tells the list with each announcement.
enum class LobbyState { Open = 0, Full = 1, Running = 2 };

struct StartRequest {
    std::string product;  // the game's product id ("Detonaut")
    std::string name;     // the game name as typed
    std::string password;
    // The host's address as the service sees it: a dotted IPv4 address, or
    // an IPv6 one (with ':'), which says the family the request came over.
    std::string address;
    int port = 0;
    int players = 0;  // machines in its lobby; 0 when the host does not say
    LobbyState state = LobbyState::Open;
};

// Whether an address of the list is an IPv6 one (an IPv4 one is dotted).
inline bool IsIPv6Address(const std::string& address) { return address.find(':') != std::string::npos; }

// A game keeps up to two addresses, one per family, each with the port its
// host announced over that family and a life of its own: a host that
// announces over both families renews both, and an address its host stops
// renewing is forgotten while the other stays. The game lives while one does.
struct ListedGame {
    std::string name;
    std::string address;  // IPv4; empty when it has none (live)
    int port = 0;
    std::string address6;  // IPv6; empty when it has none (live)
    int port6 = 0;
    int players = 0;
    LobbyState state = LobbyState::Open;
};

class GameList {
public:
    explicit GameList(const ListLimits& limits = ListLimits());
    ~GameList();
    GameList(const GameList&) = delete;
    GameList& operator=(const GameList&) = delete;

    // Opens the file, or creates it when there is none. A file that is not
    // this list's database (another program's, an empty one, another
    // version) is refused before anything is written to it, and left as it
    // is byte for byte; the reason goes to *error. A list of an earlier
    // version (1 knew nothing of lobbies, 2 of IPv6 addresses) is taken on
    // with its games.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // A new game, or its host again: the address of the request's family
    // must be the game's (or the game has none of that family yet: the
    // host's other family, which the password proves), and the password
    // the one it was taken with.
    StartResult Start(const StartRequest& request, int64_t now);
    JoinResult Join(const std::string& product, const std::string& name, int64_t now, ListedGame* out);
    // Its host ends a game: one of its live addresses and the password that took it.
    EndResult End(const StartRequest& request, int64_t now);
    // The live games of a product, open ones first, then full, then running,
    // each by name; at most `max`. False when the file cannot be read.
    bool Games(const std::string& product, int64_t now, int max, std::vector<ListedGame>* out);
    // Live games (those with an address not expired at `now`); -1 when the file cannot be read.
    int64_t LiveGames(int64_t now);

    const ListLimits& Limits() const { return limits_; }

    // Names match without regard to ASCII case: "Friday" finds "friday".
    static std::string NameKey(const std::string& name);
    // What the bound of games per address counts an address as: an IPv4
    // address itself, an IPv6 address by its /64 network
    // ("2001:db8:1:2::/64"), all of whose addresses one household holds.
    // Every address of a game counts.
    static std::string Origin(const std::string& address);

private:
    bool Prepare();
    void FinalizeAll();
    int64_t CountLive(int64_t now);
    int64_t CountLiveAt(const std::string& address, int64_t now);
    bool DeleteExpired(int64_t now);

    ListLimits limits_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* renew_ = nullptr;   // the IPv4 address
    sqlite3_stmt* renew6_ = nullptr;  // the IPv6 address
    sqlite3_stmt* countLive_ = nullptr;
    sqlite3_stmt* countAddress_ = nullptr;
    sqlite3_stmt* deleteExpired_ = nullptr;
    sqlite3_stmt* deleteGame_ = nullptr;
    sqlite3_stmt* games_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace GameServer
