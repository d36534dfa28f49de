#include "linereader.h"

#include <QIODevice>

#include <cstring>

namespace {
constexpr int BlockSize = 256 * 1024;
// Room for a block behind a line that is nearly too long, and one byte
// more to tell a line of the longest length from a longer one.
constexpr int MaxBufferSize = BlockSize + LineReader::MaxLineLength + 1;
constexpr int FirstBufferSize = 4096;
} // namespace

// Small files get a buffer of their size; others, or files that tell no
// size, one that grows as needed.
LineReader::LineReader(QIODevice &device) : device(device)
{
    const qint64 fileSize = device.isSequential() ? 0 : device.size() - device.pos();
    buffer.resize(int(qBound<qint64>(FirstBufferSize, fileSize + 1, MaxBufferSize)));
}

int LineReader::linesLeftEstimate() const
{
    if (number == 0 || device.isSequential())
        return 0;
    const qint64 bytesLeft = qMax<qint64>(0, device.size() - device.pos()) + (end - start);
    const double averageLength = double(consumedBytes) / double(number);
    return int(qMin<double>(bytesLeft / averageLength * 1.05 + 16, 1 << 30));
}

// Moves the unread tail to the front and reads behind it; false when
// nothing more came.
bool LineReader::fill()
{
    if (atEnd)
        return false;
    if (start > 0) {
        std::memmove(buffer.data(), buffer.constData() + start, size_t(end - start));
        end -= start;
        start = 0;
    }
    if (end == buffer.size())
        buffer.resize(qMin(2 * buffer.size(), MaxBufferSize));
    const qint64 read = device.read(buffer.data() + end, buffer.size() - end);
    if (read < 0)
        readError = device.errorString();
    if (read <= 0) {
        atEnd = true;
        return false;
    }
    end += int(read);
    return true;
}

// After a cut, the rest of the long line up to its line end.
bool LineReader::skipRestOfLine()
{
    for (;;) {
        const char *from = buffer.constData() + start;
        const auto *newline = static_cast<const char *>(std::memchr(from, '\n', size_t(end - start)));
        if (newline) {
            start += int(newline - from) + 1;
            skipping = false;
            return true;
        }
        start = end;
        if (!fill())
            return false;
    }
}

// Some editors begin a UTF-8 file with a byte-order mark; it belongs to no line.
void LineReader::skipByteOrderMark()
{
    static constexpr char Mark[] = "\xEF\xBB\xBF";
    constexpr int MarkSize = sizeof Mark - 1;
    while (end - start < MarkSize && fill()) {
    }
    if (end - start >= MarkSize && std::memcmp(buffer.constData() + start, Mark, MarkSize) == 0)
        start += MarkSize;
}

bool LineReader::next()
{
    if (!markChecked) {
        markChecked = true;
        skipByteOrderMark();
    }
    cut = false;
    if (skipping && !skipRestOfLine())
        return false;
    for (;;) {
        const char *from = buffer.constData() + start;
        const int available = end - start;
        const auto *newline =
            static_cast<const char *>(std::memchr(from, '\n', size_t(qMin(available, MaxLineLength + 1))));
        int length = 0;
        int consumed = 0;
        if (newline) {
            length = int(newline - from);
            consumed = length + 1;
        } else if (available > MaxLineLength) {
            length = consumed = MaxLineLength;
            cut = skipping = true;
        } else if (atEnd && available > 0) {
            length = consumed = available;
        } else if (fill()) {
            continue;
        } else if (end > start) {
            continue; // the last line, without a line end
        } else {
            return false;
        }
        lineData = from;
        lineSize = length;
        if (lineSize > 0 && lineData[lineSize - 1] == '\r')
            --lineSize;
        line.setRawData(lineData, uint(lineSize));
        start += consumed;
        consumedBytes += consumed;
        ++number;
        return true;
    }
}
