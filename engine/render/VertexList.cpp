/*
 * Checks at compile time that the common vertex stays 32 bytes with its fields at these offsets.
 */
#include "VertexList.h"

namespace Orvel {

static_assert(VertexListPTC::kVertexSize == 32, "the common vertex is 32 bytes");
static_assert(VertexListPTC::kTexCoordOffset == 8 && VertexListPTC::kColourOffset == 16, "field offsets");

}  // namespace Orvel
