#pragma once

#include <QString>

#include <cstdint>
#include <string>

// The texts shown for the unit's faults. A fault is named by its category
// and fault id; the texts are kept as the unit's makers wrote them.

// The description of a fault, or "" for a category or id without one.
std::string getFaultDescription(int category, int faultId);

// "Warning" for type 1, "Fault" for every other type.
QString faultTypeText(uint8_t type);

// The text of modes 1 to 4; "" for any other mode.
QString faultModeText(uint8_t mode);
