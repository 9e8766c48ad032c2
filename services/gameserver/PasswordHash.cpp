/*
 * Makes and checks salted PBKDF2-HMAC-SHA256 password hashes. MakePasswordHash draws a fresh salt
 * and derives with the current iteration count. CheckPassword derives again with the stored salt
 * and count, so rows made with another count still verify.
 */
#include "services/gameserver/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace GameServer {

namespace {

bool Derive(const std::string& password, const std::vector<uint8_t>& salt, int iterations, std::vector<uint8_t>* out) {
    // Sizing the output first fixes the derived length at kHashBytes, the length CheckPassword
    // compares.
    out->assign(kHashBytes, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out->size()),
                             out->data()) == 1;
}

}  // namespace

bool MakePasswordHash(const std::string& password, PasswordHash* out) {
    out->salt.assign(kSaltBytes, 0);
    // On failure the salt stays zero-filled and false is returned; the hash is not written.
    if (RAND_bytes(out->salt.data(), static_cast<int>(out->salt.size())) != 1) {
        return false;
    }
    out->iterations = kHashIterations;
    return Derive(password, out->salt, out->iterations, &out->hash);
}

bool CheckPassword(const std::string& password, const PasswordHash& stored) {
    // A damaged row (no salt, odd sizes, an absurd count) never matches.
    if (stored.salt.empty() || stored.hash.size() != kHashBytes || stored.iterations < 1 ||
        stored.iterations > 1000000) {
        return false;
    }
    std::vector<uint8_t> computed;
    if (!Derive(password, stored.salt, stored.iterations, &computed)) {
        return false;
    }
    return CRYPTO_memcmp(computed.data(), stored.hash.data(), kHashBytes) == 0;
}

}  // namespace GameServer
