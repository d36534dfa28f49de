#include "hexdump.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace {

constexpr unsigned long long rowLength = 16;

// Puts the caller's format back even when the stream throws.
struct FormatRestorer
{
    explicit FormatRestorer(std::ostream& out)
        : out(out), flags(out.flags()), fill(out.fill()), width(out.width())
    {
    }
    ~FormatRestorer()
    {
        out.flags(flags);
        out.fill(fill);
        out.width(width);
    }
    FormatRestorer(const FormatRestorer&) = delete;
    FormatRestorer& operator=(const FormatRestorer&) = delete;

    std::ostream& out;
    std::ios_base::fmtflags flags;
    char fill;
    std::streamsize width;
};

}

void hexdump(const void* data, unsigned long long count, std::ostream& out)
{
    static const char digits[] = "0123456789abcdef";
    // Unsigned, so bytes from 0x80 up index the digit table correctly.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);

    FormatRestorer restorer(out);
    // Caller flags such as uppercase or showbase must not change the offsets.
    out.flags(std::ios_base::dec | std::ios_base::right);
    out.fill('0');
    out.width(0);

    out << "Size: " << count << std::endl;
    out.flags(std::ios_base::hex | std::ios_base::right);

    // Counting the rest down avoids an offset overflow near the top of the range.
    unsigned long long offset = 0;
    for (unsigned long long rest = count; rest > 0;) {
        const unsigned long long n = std::min(rest, rowLength);
        out << std::setw(8) << offset;
        for (unsigned long long p = 0; p < rowLength; ++p) {
            if (p == 0 || p == 8)
                out << ' ';
            if (p < n) {
                const unsigned char byte = bytes[offset + p];
                out << ' ' << digits[byte >> 4] << digits[byte & 0x0f];
            } else {
                out << "   ";
            }
        }
        out << "  ";
        for (unsigned long long p = 0; p < n; ++p) {
            const unsigned char byte = bytes[offset + p];
            out << (byte >= 0x20 && byte <= 0x7f ? static_cast<char>(byte) : '.');
        }
        out << std::endl;
        offset += n;
        rest -= n;
    }
}

void hexdump(const void* data, unsigned long long count)
{
    hexdump(data, count, std::cout);
}
