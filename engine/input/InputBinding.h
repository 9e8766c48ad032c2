#pragma once
// What an action is bound to: one keyboard key, one controller direction or
// one controller button, with a name for display. Stored in the settings as
// "code-source-device-0-name" ("203-0-0-0-Left").
#include <cstdint>

#include "engine/core/TString.h"

namespace Orvel {

enum InputSource : uint32_t {
    InputSourceKey = 0,        // code: a keyboard scancode (1..255)
    InputSourceDirection = 1,  // code: one direction bit (1 up, 2 down, 4 left, 8 right)
    InputSourceButton = 2,     // code: one button bit (bit i = button i)
};

struct InputBinding {
    static constexpr uint32_t kNameSize = 32;  // 31 characters and the terminator

    uint32_t code = 0;
    uint32_t source = 0;
    // For controllers the id of the device (from its GUID); 0 for keys.
    uint32_t deviceId = 0;
    uint32_t reserved = 0;
    char name[kNameSize] = {};

    bool IsEmpty() const { return code == 0 && source == 0 && deviceId == 0 && reserved == 0 && name[0] == 0; }
    // The name is for people; two bindings of the same input are equal.
    bool operator==(const InputBinding& o) const {
        return code == o.code && source == o.source && deviceId == o.deviceId && reserved == o.reserved;
    }
    bool operator!=(const InputBinding& o) const { return !(*this == o); }

    void Clear();
    void SetKey(uint32_t scancode);
    // Copies at most 31 characters.
    void SetName(const char* text);

    // The stored text form; empty for an empty binding.
    void Format(StringDynA& out) const;
    // Reads the stored text form. A text that does not describe a real key,
    // direction or button leaves the binding empty and answers false.
    bool Parse(const char* text);

    // The name shown for the binding: its own name, else the key's name for a
    // key; empty when there is nothing to show. out receives kNameSize bytes.
    void DisplayName(char* out) const;
};

}  // namespace Orvel
