/*
 * Maps a fault's category and id to its description, and a fault's type and mode bytes to short
 * texts, all from fixed tables. getFaultDescription scans the table for the first entry that
 * matches both keys, while faultTypeText and faultModeText pick a text by value. Nothing is shared
 * or changed, so the functions may be called in any order.
 */
#include "faultdictionary.h"

#include <algorithm>
#include <iterator>

namespace {

// A fault is found only when both category and faultId match, so the same faultId under another
// category is a different fault.
struct FaultText {
    int category;
    int faultId;
    const char *text;
};

// The table is in no search order, since the lookup scans it from the start; entries may be added
// anywhere, and a pair listed twice would give its first text.
const FaultText faultData[] = {
    {1, 0x01, "Input not set"},
    {1, 0x02, "Input ID out of range"},
    {1, 0x03, "Input ID duplication"},
    {1, 0x11, "Output not set"},
    {1, 0x12, "Output ID out of range"},
    {1, 0x13, "Output ID duplication"},
    {1, 0x15, "Rivaziraro ID duplication"},
    {1, 0x31, "Map not set"},
    {1, 0x32, "Map ID out of range"},
    {1, 0x33, "Map ID duplication"},
    {1, 0x35, "Map tuner set/get label index out of range"},
    {1, 0x36, "Map tuner set/get value index out of range"},
    {1, 0x37, "Map X axis has non monotonic values"},
    {1, 0x38, "Map Y axis has non monotonic values"},
    {1, 0x51, "Configured input for disabled CANbus"},
    {1, 0x52, "Configured output for disabled CANbus"},
    {1, 0x53, "Configured entity for disabled CANbus"},
    {2, 0x101, "ADC Input value lower than expected"},
    {2, 0x102, "ADC Input value higher than expected"},
    {2, 0x103, "ADC Input possible short to GND"},
    {2, 0x104, "ADC Input possible short to 5V"},
    {2, 0x105, "ADC Input possible short to 12V"},
    {2, 0x111, "Freq Input value lower than expected"},
    {2, 0x112, "Freq Input value higher than expected"},
    {2, 0x113, "Freq Input possible short to GND"},
    {2, 0x114, "Freq Input possible short to 5V"},
    {2, 0x115, "Freq Input possible short to 12V"},
    {3, 0x201, "Power output possible short to GND"},
    {3, 0x202, "Power output possible short to 12V"},
    {3, 0x203, "Power output resistance out of spec"},
    {4, 0x301, "5V output voltage out of spec"},
    {4, 0x302, "5V shorted to GND"},
    {4, 0x311, "Power supply voltage too low"},
    {4, 0x312, "Power supply voltage too high"},
    {4, 0x3F1, "System error No calibration"},
    {4, 0x3F2, "System error No configuration"},
    {17, 0x1001, "Unexpected shifter fork movement"},
    {17, 0x1002, "No shifter fork movement"},
    {17, 0x1003, "Unable to reach low position in time"},
    {17, 0x1004, "Unable to synchronize gear low"},
    {17, 0x1005, "Unable to reach mid position in time"},
    {17, 0x1006, "Unable to synchtonize gear hi"},
    {17, 0x1007, "Unable to reach high position in time"},
    {17, 0x10F0, "Unable to start fork position adaptation"},
    {17, 0xFFFF, "No shifter fork movement"},
    {18, 0x1101, "Gear ratio set as zero"},
    {18, 0x1102, "Gear ratios not monotonic"},
};

// Indexed by mode minus one: mode 1 is the first text and mode 4 the last.
const char *const modeTexts[] = {"Intermitten", "Continuous", "RunFault", "Inactive"};

} // namespace

std::string getFaultDescription(int category, int faultId)
{
    // A linear search over the 47 rows, with category and faultId captured by value.
    const auto found = std::find_if(std::begin(faultData), std::end(faultData), [=](const FaultText &entry) {
        return entry.category == category && entry.faultId == faultId;
    });
    // An unknown pair gives an empty string, not an error; for example, category 2 with id 0x01
    // matches no row, because 0x01 appears only under category 1.
    return found == std::end(faultData) ? std::string() : std::string(found->text);
}

QString faultTypeText(uint8_t type)
{
    // Only 1 is a warning; 0 and every value from 2 to 255 read as "Fault".
    return type == 1 ? QStringLiteral("Warning") : QStringLiteral("Fault");
}

QString faultModeText(uint8_t mode)
{
    // Mode 0 and modes above 4 give an empty text, and the check on 0 keeps mode - 1 from going
    // below zero; for example, mode 3 gives modeTexts[2], "RunFault".
    if (mode < 1 || mode > std::size(modeTexts))
        return QString();
    return QString::fromLatin1(modeTexts[mode - 1]);
}
