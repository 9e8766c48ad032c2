#pragma once
// What a device learned: the first input pressed after all were released.
#include <cstdint>

#include "engine/core/RefCounting.h"

namespace Orvel {

class InputMappingItem : public RefCounting {
public:
    int deviceClass = -1;
    uint8_t guid[16] = {};
    bool learned = false;
    uint32_t code = 0;  // scancode, or direction bits
    uint32_t mask = 0;  // button bits
};

}  // namespace Orvel
