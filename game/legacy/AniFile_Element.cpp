/*
 * Every node of the chunk tree reads through this base. A child's constructor copies the parent's
 * pointer, window, position and element counter. ParseChunks reads one 10-byte chunk header at a
 * time (id, length and a 16-bit word), narrows end to that chunk, lets CreateChild choose a child,
 * and runs the child's ReadHeader and then its own ParseChunks inside that window. StoreState then
 * restores the parent's window, and the parent steps over the chunk body.
 */
#include "AniFile_Element.h"

namespace GAME {

namespace {
// Real containers hold a few hundred elements; the limit only stops a forged
// file of empty chunks from building a huge tree.
constexpr uint32_t kMaxElements = 1u << 20;
}  // namespace

// When the child is made inside ParseChunks, position is the start of the chunk body and end is
// the end of the chunk.
AniFile_Element::AniFile_Element(AniFile_Element* parentElement) : parent(parentElement) {
    if (parent) {
        data = parent->data;
        end = parent->end;
        position = parent->position;
        elementCounter = parent->elementCounter;
    }
}

AniFile_Element::~AniFile_Element() = default;

void AniFile_Element::ReadHeader() {}

std::unique_ptr<AniFile_Element> AniFile_Element::CreateChild(uint32_t) { return nullptr; }

bool AniFile_Element::Read8(uint32_t& value) {
    // Remaining() is unsigned, and every advance is checked against it first, so position never
    // passes end.
    if (!data || Remaining() < 1) return false;
    value = data[position];
    position += 1;
    return true;
}

bool AniFile_Element::Read16(uint32_t& value) {
    if (!data || Remaining() < 2) return false;
    const uint8_t* p = data + position;
    value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    position += 2;
    return true;
}

bool AniFile_Element::Read32(uint32_t& value) {
    if (!data || Remaining() < 4) return false;
    const uint8_t* p = data + position;
    value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
            (static_cast<uint32_t>(p[3]) << 24);
    position += 4;
    return true;
}

bool AniFile_Element::Skip(uint32_t count) {
    if (Remaining() < count) return false;
    position += count;
    return true;
}

void AniFile_Element::ParseChunks() {
    // Fewer than 10 bytes cannot hold a chunk header, so trailing bytes are ignored.
    while (data && Remaining() >= 10) {
        uint32_t id = 0, length = 0, ignored = 0;
        Read32(id);
        Read32(length);
        Read16(ignored);
        // For example, with 30 bytes left the header takes 10; a stored length of 25 exceeds the
        // remaining 20, so this level stops.
        if (length > Remaining()) {
            // A chunk longer than what is left ends this level.
            position = end;
            break;
        }
        {
            // Restores end and position when the block closes, so the parent resumes at the body
            // start and moves exactly length bytes on, however much the child read.
            StoreState keep(*this);
            end = position + length;
            // Past the limit no child is created, but the chunk is still stepped over.
            if (!elementCounter || *elementCounter < kMaxElements) {
                std::unique_ptr<AniFile_Element> made = CreateChild(id);
                if (made) {
                    if (elementCounter) ++*elementCounter;
                    AniFile_Element* child = made.get();
                    if (children.Add(std::move(made))) {
                        child->ReadHeader();
                        child->ParseChunks();
                    }
                }
            }
        }
        position += length;
    }
}

void AniFile_Element::ForgetData() {
    data = nullptr;
    // Recurses through the subtree, so clearing the root clears every element.
    for (AniFile_Element* child : children) child->ForgetData();
}

}  // namespace GAME
