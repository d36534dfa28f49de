// The hex dump of any bytes: one "Size:" line, then one line per 16 bytes,
// each showing exactly its bytes.

#include "fuzzcheck.h"
#include "hexdump.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::ostringstream out;
    out << std::hex << std::uppercase;
    hexdump(data, size, out);
    FUZZ_CHECK(out.flags() == (std::ios_base::hex | std::ios_base::uppercase | std::ios_base::skipws));

    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    FUZZ_CHECK(line == "Size: " + std::to_string(size));
    size_t rows = 0;
    while (std::getline(lines, line)) {
        const size_t offset = rows * 16;
        const size_t n = std::min<size_t>(16, size - offset);
        // Offset, two groups of eight byte columns, two blanks, then the text.
        FUZZ_CHECK(line.size() == 8 + 2 + 16 * 3 + 2 + n);
        static const char digits[] = "0123456789abcdef";
        for (size_t p = 0; p < n; ++p) {
            const size_t column = 8 + 1 + p * 3 + (p >= 8 ? 1 : 0) + 1;
            FUZZ_CHECK(line[column] == digits[data[offset + p] >> 4]);
            FUZZ_CHECK(line[column + 1] == digits[data[offset + p] & 0xf]);
        }
        ++rows;
    }
    FUZZ_CHECK(rows == (size + 15) / 16);
    return 0;
}
