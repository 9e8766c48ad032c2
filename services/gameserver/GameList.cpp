/*
 * Keeps a list of hosted games in an SQLite table, one row per product and case-folded name, where
 * each game may hold an IPv4 and an IPv6 address, each with its own port and expiry. Open checks
 * an existing file's header and columns before writing anything, upgrades lists of versions 1 and
 * 2 in place, then prepares the statements that every later call reuses. Start and End each run
 * inside one BEGIN IMMEDIATE transaction, so the read of a game and the write that follows see the
 * same row. Statement resets each shared statement when its scope ends, and Transaction rolls back
 * unless Commit succeeded. The public methods take mutex_, while CountLive, CountLiveAt and
 * DeleteExpired take no lock and are called here with it already held.
 */
#include "services/gameserver/GameList.h"

#include "services/gameserver/PasswordHash.h"

#include <arpa/inet.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace GameServer {

namespace {

// Version 2 added what hosts tell of their lobbies (players, state); a list
// of version 1 is taken on by adding the two columns. Version 3 added a
// game's IPv6 address beside its IPv4 one (address6, port6, expires6, and
// origin6, the /64 network the address belongs to; the columns address,
// port and expires are its IPv4 address's, with an empty address and
// expires 0 for a game announced over IPv6 alone); a list of version 2,
// whose addresses are all IPv4, is taken on by adding them.
constexpr int kSchemaVersion = 3;
// These are the only older versions Open can upgrade: a version 1 list lacks players and state,
// and a version 2 list lacks the four IPv6 columns.
constexpr int kLobbylessVersion = 1;
constexpr int kIPv4OnlyVersion = 2;

// Runs on every Open after any upgrade. IF NOT EXISTS makes it create only what is missing, so on
// an existing list it adds just the indexes that are absent. The indexes serve the expiry sweep
// and the two halves of the per-address count.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS games ("
    " product TEXT NOT NULL,"
    " name_key TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " port INTEGER NOT NULL,"
    " salt BLOB NOT NULL,"
    " hash BLOB NOT NULL,"
    " iterations INTEGER NOT NULL,"
    " expires INTEGER NOT NULL,"
    " players INTEGER NOT NULL DEFAULT 0,"
    " state INTEGER NOT NULL DEFAULT 0,"
    " address6 TEXT NOT NULL DEFAULT '',"
    " port6 INTEGER NOT NULL DEFAULT 0,"
    " expires6 INTEGER NOT NULL DEFAULT 0,"
    " origin6 TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY (product, name_key));"
    "CREATE INDEX IF NOT EXISTS games_expires ON games (expires);"
    "CREATE INDEX IF NOT EXISTS games_address ON games (address, expires);"
    "CREATE INDEX IF NOT EXISTS games_expires6 ON games (expires6);"
    "CREATE INDEX IF NOT EXISTS games_origin6 ON games (origin6, expires6);";

// Runs as one transaction, so a failure leaves the version 1 table and its user_version as they
// were.
const char* const kAddLobbies =
    "BEGIN IMMEDIATE;"
    "ALTER TABLE games ADD COLUMN players INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE games ADD COLUMN state INTEGER NOT NULL DEFAULT 0;"
    "PRAGMA user_version=2;"
    "COMMIT;";

// Runs for versions 1 and 2. Old rows get an empty address6 and expires6 0, which means they have
// no live IPv6 address.
const char* const kAddIPv6 =
    "BEGIN IMMEDIATE;"
    "ALTER TABLE games ADD COLUMN address6 TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE games ADD COLUMN port6 INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE games ADD COLUMN expires6 INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE games ADD COLUMN origin6 TEXT NOT NULL DEFAULT '';"
    "PRAGMA user_version=3;"
    "COMMIT;";

// Resets a statement when the scope ends, whatever path the code takes.
class Statement {
public:
    explicit Statement(sqlite3_stmt* s) : s_(s) {}
    // Resetting makes the shared statement runnable again, and clearing puts its parameters back
    // to NULL. The next user therefore starts clean even after an early return.
    ~Statement() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    sqlite3_stmt* operator*() const { return s_; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as Origin's result need
    // not outlive the bind.
    bool Text(int i, const std::string& v) {
        return sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool Blob(int i, const std::vector<uint8_t>& v) {
        return sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool Int(int i, int64_t v) { return sqlite3_bind_int64(s_, i, v) == SQLITE_OK; }
    int Step() { return sqlite3_step(s_); }

private:
    sqlite3_stmt* s_;
};

// A NULL column gives an empty string. The length is read after the text, as SQLite requires, so
// it counts the text's bytes, including any embedded NULs.
std::string ColumnText(sqlite3_stmt* s, int i) {
    const unsigned char* p = sqlite3_column_text(s, i);
    int n = sqlite3_column_bytes(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// A NULL or zero-length blob gives an empty vector.
std::vector<uint8_t> ColumnBlob(sqlite3_stmt* s, int i) {
    const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, i));
    int n = sqlite3_column_bytes(s, i);
    return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// Rolls back an open transaction unless it was committed.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout. When it fails,
    // open_ stays false and callers give up through IsOpen.
    Transaction(sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
        : commit_(commit), rollback_(rollback) {
        Statement b(begin);
        open_ = b.Step() == SQLITE_DONE;
    }
    // Rolls back on every early return of Start or End that comes after the transaction began.
    ~Transaction() {
        if (open_) {
            Statement r(rollback_);
            r.Step();
        }
    }
    bool IsOpen() const { return open_; }
    // open_ is cleared only when COMMIT succeeds, so after a failed commit the destructor still
    // rolls back.
    bool Commit() {
        Statement c(commit_);
        bool ok = c.Step() == SQLITE_DONE;
        if (ok) {
            open_ = false;
        }
        return ok;
    }

private:
    sqlite3_stmt* commit_;
    sqlite3_stmt* rollback_;
    bool open_ = false;
};

}  // namespace

GameList::GameList(const ListLimits& limits) : limits_(limits) {}

GameList::~GameList() { Close(); }

// Folds only ASCII A to Z, so "My Game" and "my game" share the key "my game". Other bytes, such
// as UTF-8 letters, are kept, so names that differ in those stay distinct. The key is part of the
// primary key.
std::string GameList::NameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

namespace {

// The columns of the list's table, in order; a list of version 1 has the
// first kLobbylessColumns, one of version 2 the first kIPv4OnlyColumns.
const char* const kColumns[] = {"product", "name_key", "name",  "address",  "port",  "salt",     "hash",   "iterations",
                                "expires", "players",  "state", "address6", "port6", "expires6", "origin6"};
// product through expires, the nine columns of version 1; version 2 adds players and state to make
// eleven.
constexpr size_t kLobbylessColumns = 9;
constexpr size_t kIPv4OnlyColumns = 11;

// What the first 100 bytes of a file say: an SQLite database of this list's
// version, or why not. Read before SQLite touches the file, so a file that
// is not ours is never opened for writing.
bool LooksLikeOurList(const std::string& path, std::string& why, int& version) {
    // stat follows links, so the target must be a regular file. Directories and devices are
    // refused here.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    // An SQLite header is 100 bytes, so a shorter file fails the read below.
    unsigned char header[100] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        why = "not a game list database (it is shorter than a database header)";
        return false;
    }
    // The 16 bytes are the 15 letters and their terminating NUL, as SQLite writes them.
    if (std::memcmp(header, "SQLite format 3", 16) != 0) {
        why = "not a game list database";
        return false;
    }
    // The user version, big-endian at offset 60: this service writes its own.
    version =
        static_cast<int>(static_cast<uint32_t>(header[60]) << 24 | header[61] << 16 | header[62] << 8 | header[63]);
    // 0 is SQLite's default user_version, so a database that never set one is taken as another
    // program's.
    if (version == 0) {
        why = "a database of another program (it holds no game list)";
        return false;
    }
    // A newer version is refused too, never opened and downgraded.
    if (version != kSchemaVersion && version != kLobbylessVersion && version != kIPv4OnlyVersion) {
        why = "a game list of another version (" + std::to_string(version) + ")";
        return false;
    }
    return true;
}

}  // namespace

// A second Open closes the database of the first before anything else.
bool GameList::Open(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (db_) {
        FinalizeAll();
        sqlite3_close(db_);
        db_ = nullptr;
    }
    // SQLite's message is appended only while a handle exists. Afterwards the object is left
    // closed, whatever step failed.
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = path + ": " + why + (db_ ? std::string(" (") + sqlite3_errmsg(db_) + ")" : std::string());
        }
        FinalizeAll();
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    };
    // Only a file that does not exist yet is created; one that exists is
    // written to only once it has shown to be this list, so any other file
    // (another program's database, an empty file) stays as it was, byte for byte.
    struct stat st {};
    // lstat makes even a dangling link count as existing, so it is not created. LooksLikeOurList
    // then refuses it as not a regular file.
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    std::string why;
    // A new file needs no upgrade, so its version starts at the current one.
    int version = kSchemaVersion;
    if (exists && !LooksLikeOurList(path, why, version)) return fail(why);
    // CREATE is passed only for a missing file. NOMUTEX relies on mutex_ keeping two threads from
    // using the connection at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    // No shared cache, no URI names: the path is a plain file name.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        return fail("cannot open the file");
    }
    // Waits up to 2000 ms for another connection's lock before an operation fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_extended_result_codes(db_, 1);
    if (exists) {
        // Its table must be the list's before anything is written.
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA table_info(games)", -1, &info, nullptr) != SQLITE_OK) {
            sqlite3_finalize(info);
            return fail("not a game list database");
        }
        size_t column = 0;
        bool same = true;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(info, 1);
            // Names are compared position by position. A column beyond the fifteen known, or one
            // out of order, makes same false. Example: a version 2 file whose eleven columns match
            // passes, while one with a twelfth fails.
            same = same && column < sizeof kColumns / sizeof kColumns[0] && name &&
                   std::strcmp(reinterpret_cast<const char*>(name), kColumns[column]) == 0;
            ++column;
        }
        sqlite3_finalize(info);
        const size_t expected = version == kLobbylessVersion  ? kLobbylessColumns
                                : version == kIPv4OnlyVersion ? kIPv4OnlyColumns
                                                              : sizeof kColumns / sizeof kColumns[0];
        if (!same || column != expected) {
            return fail("the tables are not those of a game list");
        }
    }
    // WAL keeps readers and the one writer apart; NORMAL still survives a
    // crash of the service (only a power cut may lose the last renewals).
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return fail("cannot set up the tables");
    }
    // A version 1 list gets its lobbies here and, now below 3, its IPv6 columns in the next step.
    // Its user_version goes 1, then 2, then 3.
    if (exists && version == kLobbylessVersion &&
        sqlite3_exec(db_, kAddLobbies, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // sqlite3_exec stops at the first failing statement and leaves the BEGIN open, so ROLLBACK
        // undoes any ALTER already done.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail("cannot add the lobbies to a list of version 1");
    }
    if (exists && version < kSchemaVersion && sqlite3_exec(db_, kAddIPv6, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail("cannot add the IPv6 addresses to a list of version " + std::to_string(version));
    }
    // For a new file this creates the table and writes its user_version, which is still 0 until
    // now.
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        return fail("cannot set up the tables");
    }
    // Statements prepared before a failure are freed by fail's FinalizeAll.
    if (!Prepare()) {
        return fail("the tables are not those of a game list");
    }
    return true;
}

// Prepares every statement once for the connection's life. renew_ and renew6_ share parameters 1
// to 8, so Start binds them alike, and ?9 exists only in renew6_.
bool GameList::Prepare() {
    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } const statements[] = {
        {&select_,
         "SELECT address, port, salt, hash, iterations, expires, name, address6, port6, expires6 FROM games"
         " WHERE product = ?1 AND name_key = ?2"},
        {&insert_,
         "INSERT OR REPLACE INTO games (product, name_key, name, address, port, salt, hash, iterations,"
         " expires, players, state, address6, port6, expires6, origin6)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"},
        {&renew_,
         "UPDATE games SET address = ?3, port = ?4, expires = ?5, name = ?6, players = ?7, state = ?8"
         " WHERE product = ?1 AND name_key = ?2"},
        {&renew6_,
         "UPDATE games SET address6 = ?3, port6 = ?4, expires6 = ?5, name = ?6, players = ?7, state = ?8,"
         " origin6 = ?9"
         " WHERE product = ?1 AND name_key = ?2"},
        {&countLive_, "SELECT COUNT(*) FROM games WHERE expires > ?1 OR expires6 > ?1"},
        {&countAddress_,
         "SELECT COUNT(*) FROM games WHERE (address = ?1 AND expires > ?3) OR (origin6 = ?2 AND expires6 > ?3)"},
        {&deleteExpired_, "DELETE FROM games WHERE expires <= ?1 AND expires6 <= ?1"},
        {&deleteGame_, "DELETE FROM games WHERE product = ?1 AND name_key = ?2"},
        {&games_,
         "SELECT name, players, state, address, port, expires, address6, port6, expires6 FROM games"
         " WHERE product = ?1 AND (expires > ?2 OR expires6 > ?2) ORDER BY state, name_key LIMIT ?3"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    // Stops at the first statement that fails to prepare, leaving the earlier ones prepared.
    for (const auto& s : statements) {
        if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// sqlite3_finalize does nothing on a null pointer, so this also serves a partly prepared set.
// Nulling the pointers makes a second call do nothing. It must run before sqlite3_close, which
// refuses a connection that still has unfinalized statements.
void GameList::FinalizeAll() {
    for (sqlite3_stmt** s : {&select_, &insert_, &renew_, &renew6_, &countLive_, &countAddress_, &deleteExpired_,
                             &deleteGame_, &games_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
}

// Calling it again, or on a list never opened, does nothing more.
void GameList::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    FinalizeAll();
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// A game counts while either of its expiries is after now. An SQLite error gives -1.
int64_t GameList::CountLive(int64_t now) {
    Statement s(countLive_);
    if (!s.Int(1, now) || s.Step() != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int64(*s, 0);
}

// Anything other than a parseable IPv6 address comes back unchanged. Example:
// 2001:db8:1:2:aaaa:bbbb:cccc:dddd has its last eight bytes zeroed and becomes
// "2001:db8:1:2::/64".
std::string GameList::Origin(const std::string& address) {
    in6_addr six{};
    if (!IsIPv6Address(address) || inet_pton(AF_INET6, address.c_str(), &six) != 1) return address;
    // A household's IPv6 addresses share its /64 (a host may take a new one
    // from it at any time): the network counts as one address.
    std::memset(six.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &six, text, sizeof text);
    return std::string(text) + "/64";
}

// Counts live games whose IPv4 address equals address, or whose live IPv6 address lies in the same
// /64 as address. For example, two games hosted from ::5 and ::9 of one /64 count 2 for either
// host.
int64_t GameList::CountLiveAt(const std::string& address, int64_t now) {
    Statement s(countAddress_);
    if (!s.Text(1, address) || !s.Text(2, Origin(address)) || !s.Int(3, now) || s.Step() != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int64(*s, 0);
}

// A row goes only once both expiries have passed. An IPv4-only game, whose expires6 is 0, goes
// when its IPv4 expiry passes.
bool GameList::DeleteExpired(int64_t now) {
    Statement s(deleteExpired_);
    return s.Int(1, now) && s.Step() == SQLITE_DONE;
}

namespace {

// A game's row as select_ reads it.
struct Row {
    std::string address, address6, name;
    int port = 0, port6 = 0;
    int64_t expires = 0, expires6 = 0;
    PasswordHash password;

    // The address is checked as well because a family a game never announced is stored as an empty
    // address with expiry 0.
    bool Live4(int64_t now) const { return !address.empty() && expires > now; }
    bool Live6(int64_t now) const { return !address6.empty() && expires6 > now; }
    bool Live(int64_t now) const { return Live4(now) || Live6(now); }
    // Its live address of the family of `address` (empty when none).
    const std::string& LiveOfFamily(const std::string& of, int64_t now) const {
        // A static is used so the returned reference stays valid after the call.
        static const std::string none;
        if (IsIPv6Address(of)) return Live6(now) ? address6 : none;
        return Live4(now) ? address : none;
    }
    bool IsLiveAddress(const std::string& a, int64_t now) const {
        return (Live4(now) && address == a) || (Live6(now) && address6 == a);
    }
};

// The column indexes follow the order of select_'s SELECT list.
void ReadRow(sqlite3_stmt* s, Row& row) {
    row.address = ColumnText(s, 0);
    row.port = static_cast<int>(sqlite3_column_int64(s, 1));
    row.password.salt = ColumnBlob(s, 2);
    row.password.hash = ColumnBlob(s, 3);
    row.password.iterations = static_cast<int>(sqlite3_column_int64(s, 4));
    row.expires = sqlite3_column_int64(s, 5);
    row.name = ColumnText(s, 6);
    row.address6 = ColumnText(s, 7);
    row.port6 = static_cast<int>(sqlite3_column_int64(s, 8));
    row.expires6 = sqlite3_column_int64(s, 9);
}

}  // namespace

// Looks up the name inside the transaction. A live game goes to the renewal path; a missing or
// expired one is taken anew.
StartResult GameList::Start(const StartRequest& request, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) {
        return StartResult::StoreFailed;
    }
    const std::string key = NameKey(request.name);
    // Example: now 1000 with expirySeconds 60 gives 1060, written only to the request family's
    // expiry.
    const int64_t expires = now + limits_.expirySeconds;
    const bool six = IsIPv6Address(request.address);
    Transaction transaction(begin_, commit_, rollback_);
    if (!transaction.IsOpen()) {
        return StartResult::StoreFailed;
    }
    {
        Statement s(select_);
        if (!s.Text(1, request.product) || !s.Text(2, key)) {
            return StartResult::StoreFailed;
        }
        int step = s.Step();
        Row row;
        if (step == SQLITE_ROW) ReadRow(*s, row);
        // A row that exists but is not live falls through, and INSERT OR REPLACE below overwrites
        // it with a new password. Anyone may therefore take a name whose host stopped renewing.
        if (step == SQLITE_ROW && row.Live(now)) {
            // A live game of that name: only its own host, knowing the
            // password, may renew it. Its address of the request's family
            // must be this one; where it has none of that family yet, this
            // is its host's other family (the password says so).
            const std::string& known = row.LiveOfFamily(request.address, now);
            // Example: a game live at IPv4 address A. A request from IPv4 address B gets
            // NameTaken. A request from an IPv6 address, while the game has no live IPv6 address,
            // goes on to the password check.
            if (!known.empty() && known != request.address) {
                return StartResult::NameTaken;
            }
            if (!CheckPassword(request.password, row.password)) {
                return StartResult::WrongPassword;
            }
            // The address limit applies only when the game gains an address of a new family.
            // Renewing the same address is not counted again.
            if (known.empty()) {
                // A new address for the game: it counts for that address's limit.
                const int64_t fromAddress = CountLiveAt(request.address, now);
                if (fromAddress < 0) return StartResult::StoreFailed;
                if (fromAddress >= limits_.maxGamesPerAddress) return StartResult::AddressFull;
            }
            // Only the request family's columns change, so the other address and its expiry stay
            // as they were. The name is rewritten, which lets a renewal change its letter case;
            // the password stays.
            Statement r(six ? renew6_ : renew_);
            if (!r.Text(1, request.product) || !r.Text(2, key) || !r.Text(3, request.address) ||
                !r.Int(4, request.port) || !r.Int(5, expires) || !r.Text(6, request.name) ||
                !r.Int(7, request.players) || !r.Int(8, static_cast<int64_t>(request.state)) ||
                (six && !r.Text(9, Origin(request.address))) || r.Step() != SQLITE_DONE) {
                return StartResult::StoreFailed;
            }
            return transaction.Commit() ? StartResult::Renewed : StartResult::StoreFailed;
        }
        // Any step result other than a row or the end is an SQLite error.
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            return StartResult::StoreFailed;
        }
    }
    // A new game (or one whose host stopped renewing): make room first.
    if (!DeleteExpired(now)) {
        return StartResult::StoreFailed;
    }
    int64_t live = CountLive(now);
    int64_t fromAddress = CountLiveAt(request.address, now);
    if (live < 0 || fromAddress < 0) {
        return StartResult::StoreFailed;
    }
    // A full list is reported before a full address.
    if (live >= limits_.maxGames) {
        return StartResult::ListFull;
    }
    if (fromAddress >= limits_.maxGamesPerAddress) {
        return StartResult::AddressFull;
    }
    // Only the salt, hash and iteration count from MakePasswordHash are stored, never the
    // password.
    PasswordHash hash;
    if (!MakePasswordHash(request.password, &hash)) {
        return StartResult::StoreFailed;
    }
    const std::string none;
    Statement ins(insert_);
    // The family not used gets an empty address, port 0 and expiry 0, so Live4 or Live6 treats it
    // as absent.
    if (!ins.Text(1, request.product) || !ins.Text(2, key) || !ins.Text(3, request.name) ||
        !ins.Text(4, six ? none : request.address) || !ins.Int(5, six ? 0 : request.port) || !ins.Blob(6, hash.salt) ||
        !ins.Blob(7, hash.hash) || !ins.Int(8, hash.iterations) || !ins.Int(9, six ? 0 : expires) ||
        !ins.Int(10, request.players) || !ins.Int(11, static_cast<int64_t>(request.state)) ||
        !ins.Text(12, six ? request.address : none) || !ins.Int(13, six ? request.port : 0) ||
        !ins.Int(14, six ? expires : 0) || !ins.Text(15, six ? Origin(request.address) : none) ||
        ins.Step() != SQLITE_DONE) {
        return StartResult::StoreFailed;
    }
    return transaction.Commit() ? StartResult::Taken : StartResult::StoreFailed;
}

EndResult GameList::End(const StartRequest& request, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) {
        return EndResult::StoreFailed;
    }
    const std::string key = NameKey(request.name);
    Transaction transaction(begin_, commit_, rollback_);
    if (!transaction.IsOpen()) {
        return EndResult::StoreFailed;
    }
    {
        Statement s(select_);
        if (!s.Text(1, request.product) || !s.Text(2, key)) {
            return EndResult::StoreFailed;
        }
        const int step = s.Step();
        Row row;
        if (step == SQLITE_ROW) ReadRow(*s, row);
        // A missing row and an expired one both give UnknownGame.
        if (step == SQLITE_DONE || (step == SQLITE_ROW && !row.Live(now))) {
            return EndResult::UnknownGame;
        }
        // Any step result other than a row here is an SQLite error.
        if (step != SQLITE_ROW) {
            return EndResult::StoreFailed;
        }
        // Only the host that holds the game may end it, as only it may
        // renew it: from either of its addresses.
        if (!row.IsLiveAddress(request.address, now) || !CheckPassword(request.password, row.password)) {
            return EndResult::NotItsHost;
        }
    }
    // Removes the whole row, so both of the game's addresses go at once.
    Statement d(deleteGame_);
    if (!d.Text(1, request.product) || !d.Text(2, key) || d.Step() != SQLITE_DONE) {
        return EndResult::StoreFailed;
    }
    return transaction.Commit() ? EndResult::Ended : EndResult::StoreFailed;
}

// Reads the row in one statement, without a transaction. out may be null to ask only whether the
// game is live.
JoinResult GameList::Join(const std::string& product, const std::string& name, int64_t now, ListedGame* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) {
        return JoinResult::StoreFailed;
    }
    Statement s(select_);
    if (!s.Text(1, product) || !s.Text(2, NameKey(name))) {
        return JoinResult::StoreFailed;
    }
    int step = s.Step();
    if (step == SQLITE_DONE) {
        return JoinResult::UnknownGame;
    }
    if (step != SQLITE_ROW) {
        return JoinResult::StoreFailed;
    }
    Row row;
    ReadRow(*s, row);
    if (!row.Live(now)) {
        return JoinResult::UnknownGame;
    }
    // out is reset first, so a family that is not live keeps ListedGame's defaults. Players and
    // state are not filled in here.
    if (out) {
        *out = ListedGame();
        out->name = row.name;
        if (row.Live4(now)) {
            out->address = row.address;
            out->port = row.port;
        }
        if (row.Live6(now)) {
            out->address6 = row.address6;
            out->port6 = row.port6;
        }
    }
    return JoinResult::Found;
}

// Lists a product's live games, open lobbies first and then by name key. out is cleared even when
// the list is closed.
bool GameList::Games(const std::string& product, int64_t now, int max, std::vector<ListedGame>* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out) {
        out->clear();
    }
    if (!db_) {
        return false;
    }
    Statement s(games_);
    // SQLite treats a negative LIMIT as no limit, so a negative max is clamped to 0, which lists
    // nothing.
    if (!s.Text(1, product) || !s.Int(2, now) || !s.Int(3, max < 0 ? 0 : max)) {
        return false;
    }
    int step = SQLITE_ROW;
    // With out null, rows are still stepped, so the result reports whether the query ran to its
    // end.
    while ((step = s.Step()) == SQLITE_ROW) {
        if (!out) {
            continue;
        }
        ListedGame game;
        game.name = ColumnText(*s, 0);
        game.players = static_cast<int>(sqlite3_column_int64(*s, 1));
        const int64_t state = sqlite3_column_int64(*s, 2);
        // 1 is read as Full and 2 as Running; 0, or any other value, is read as Open.
        game.state = state == 1 ? LobbyState::Full : state == 2 ? LobbyState::Running : LobbyState::Open;
        // A row qualifies when either family is live, so each family's expiry is checked again
        // before its address is shown.
        if (sqlite3_column_int64(*s, 5) > now) {
            game.address = ColumnText(*s, 3);
            game.port = static_cast<int>(sqlite3_column_int64(*s, 4));
        }
        if (sqlite3_column_int64(*s, 8) > now) {
            game.address6 = ColumnText(*s, 6);
            game.port6 = static_cast<int>(sqlite3_column_int64(*s, 7));
        }
        out->push_back(game);
    }
    return step == SQLITE_DONE;
}

// Answers -1 while no list is open.
int64_t GameList::LiveGames(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_ ? CountLive(now) : -1;
}

}  // namespace GameServer
