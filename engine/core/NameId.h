#pragma once
// 32-bit ids of names (elements, attributes, settings keys, variables, resources).
// Code compares ids, never texts.
#include <cstdint>

namespace Orvel {

using NameId = uint32_t;

NameId HashName(const char* name);
// Hash of the first n bytes (a name that is not NUL-terminated).
NameId HashName(const char* name, uint32_t n);

// The fixed table the hash mixes in; exposed for the distinctness test.
const uint32_t* NameIdTable();

}  // namespace Orvel
