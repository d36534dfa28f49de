#pragma once

#include <QByteArray>

#include <algorithm>

#include <cstddef>
#include <cstdint>

// Splits a fuzz input into the pieces in which its bytes reach a reader. The
// first byte chooses the piece sizes: 0 hands the rest over whole, any other
// value seeds a sequence of sizes from 1 to 32 bytes.
class ChunkFeed {
public:
    ChunkFeed(const uint8_t *data, size_t size)
        : seed(size ? data[0] : 0),
          bytes(size ? reinterpret_cast<const char *>(data) + 1 : nullptr),
          remaining(size ? size - 1 : 0)
    {
    }

    bool atEnd() const { return remaining == 0; }

    QByteArray next()
    {
        size_t n = remaining;
        if (seed != 0) {
            seed = uint8_t(seed * 37 + 11);
            n = std::min<size_t>(remaining, 1 + seed % 32);
        }
        const QByteArray piece(bytes, int(n));
        bytes += n;
        remaining -= n;
        return piece;
    }

private:
    uint8_t seed;
    const char *bytes;
    size_t remaining;
};
