#ifndef BYTEDUMP_HEXDUMP_H
#define BYTEDUMP_HEXDUMP_H

#include <iosfwd>

// Writes `count` bytes starting at `data` as a hex dump: a "Size: " line, then
// one line per 16 bytes with the offset, the bytes in hex and the bytes as text.
// The stream's format state is the same afterwards as before.
void hexdump(const void* data, unsigned long long count, std::ostream& out);

// The same dump to std::cout.
void hexdump(const void* data, unsigned long long count);

#endif
