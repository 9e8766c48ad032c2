// Salted, slowed hashes of the game passwords: the list keeps only these,
// never a password itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GameServer {

struct PasswordHash {
    std::vector<uint8_t> salt;  // kSaltBytes random bytes
    std::vector<uint8_t> hash;  // kHashBytes of PBKDF2-HMAC-SHA256
    int iterations = 0;
};

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// The passwords only guard a game name for a few minutes; the count keeps a
// stolen file from being read back quickly while a renewal stays well under
// a millisecond.
constexpr int kHashIterations = 1000;

// A fresh random salt and the hash of the password with it; false when the
// system has no random numbers or the hash fails.
bool MakePasswordHash(const std::string& password, PasswordHash* out);

// True when the password gives the stored hash (compared in constant time).
bool CheckPassword(const std::string& password, const PasswordHash& stored);

}  // namespace GameServer
