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
    int64_t maxGamesPerAddress = 32;  // live games announced from one address
};

enum class StartResult {
    Taken,          // a new game under that name
    Renewed,        // the same host again with the right password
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
    NotItsHost,   // another address, or not the password the game was given
    StoreFailed,
};

// How a game stands, as its host tells the list with each announcement.
enum class LobbyState { Open = 0, Full = 1, Running = 2 };

struct StartRequest {
    std::string product;  // the game's product id ("Detonaut")
    std::string name;     // the game name as typed
    std::string password;
    std::string address;  // the host's IPv4 address as the service sees it
    int port = 0;
    int players = 0;  // machines in its lobby; 0 when the host does not say
    LobbyState state = LobbyState::Open;
};

struct ListedGame {
    std::string name;
    std::string address;
    int port = 0;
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
    // is byte for byte; the reason goes to *error. A list of the version
    // before, which knew nothing of lobbies, is taken on with its games.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    StartResult Start(const StartRequest& request, int64_t now);
    JoinResult Join(const std::string& product, const std::string& name, int64_t now, ListedGame* out);
    // Its host ends a game: the same address and password that took it.
    EndResult End(const StartRequest& request, int64_t now);
    // The live games of a product, open ones first, then full, then running,
    // each by name; at most `max`. False when the file cannot be read.
    bool Games(const std::string& product, int64_t now, int max, std::vector<ListedGame>* out);
    // Live games (those not expired at `now`); -1 when the file cannot be read.
    int64_t LiveGames(int64_t now);

    const ListLimits& Limits() const { return limits_; }

    // Names match without regard to ASCII case: "Friday" finds "friday".
    static std::string NameKey(const std::string& name);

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
    sqlite3_stmt* renew_ = nullptr;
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
