#pragma once

#include <cstdint>

// One fault of the unit's fault list, narrowed to the widths the unit uses.
struct FaultItemData {
    uint8_t type;
    uint8_t mode;
    uint16_t category;
    uint16_t componentId;
    uint16_t faultId;
};
