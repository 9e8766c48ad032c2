#pragma once
// The process-wide list of schemes, sorted by title; the match options pick
// one by its index. A network client replaces it with the host's list.
#include <cstdint>

#include "Scheme.h"
#include "engine/core/Array.h"

namespace Orvel {
class ByteMessage;
}

namespace GAME {

class Schemes {
public:
    // Neither a folder nor a network message may make the list larger.
    static constexpr uint32_t kMaxSchemes = 1024;
    // A scheme file is a few kilobytes; anything past this is not one.
    static constexpr size_t kMaxFileSize = size_t(1) << 20;

    // Created on first use; creation builds the list.
    static Schemes& Instance();

    // Unless built already: clears the list and loads every file ending in
    // ".SCH" (case-sensitive) from the DATA folder's "SCHEMES/". True when the
    // list is not empty.
    bool Build();
    // The same from any folder (tools and tests); marks the list built.
    bool BuildFrom(const char* folder);
    // Deletes all schemes; the next Build reads the folder again.
    void Clear();

    uint32_t Count() const { return list.Count(); }
    // Null when index is out of range.
    Scheme* Get(uint32_t index) const { return index < list.Count() ? list[index] : nullptr; }
    // Index of the first scheme whose fileName equals name exactly; 0 when none does.
    uint32_t FindByFileName(const char* name) const;
    bool IsBuilt() const { return built; }

    // u32 count, then each scheme's binary form in list order.
    bool WriteAll(Orvel::ByteMessage& data) const;
    // Clears the list, then appends the schemes read, in the order received.
    // At most kMaxSchemes are read; reading stops at the first incomplete
    // scheme, keeping those before it. True when every announced scheme (up
    // to the cap) arrived whole.
    bool ReadAll(Orvel::ByteMessage& data);

    Schemes() = default;
    ~Schemes() = default;
    Schemes(const Schemes&) = delete;
    Schemes& operator=(const Schemes&) = delete;

private:
    Orvel::Array<Scheme*, Orvel::DeletePolicy_Delete> list;
    bool built = false;
};

}  // namespace GAME
