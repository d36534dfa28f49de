#pragma once

#include <QtGlobal>

#include <array>
#include <string_view>

// Fields of a text line as views into it, read without a copy per line or
// field, with the same results as QByteArray's simplified(), split(),
// toDouble() and toInt(): the readers of recordings read millions of lines
// on the window's thread.
namespace LineFields {

// Splits at runs of ASCII blanks (space, tab, line feed, vertical tab, form
// feed, carriage return), as simplified() and split(' ') do. Keeps the first
// capacity fields and returns how many the line has in all.
int split(std::string_view line, std::string_view *fields, int capacity);

// The line without the blanks around it, as trimmed() gives it.
std::string_view trimmed(std::string_view line);

// The value of each hexadecimal digit, either case; -1 for other bytes.
inline constexpr std::array<qint8, 256> HexDigits = [] {
    std::array<qint8, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[size_t(c)] = c >= '0' && c <= '9' ? qint8(c - '0')
            : c >= 'a' && c <= 'f'               ? qint8(c - 'a' + 10)
            : c >= 'A' && c <= 'F'               ? qint8(c - 'A' + 10)
                                                 : qint8(-1);
    return digits;
}();

// 1 to maxDigits hexadecimal digits. Here, so that a byte of data costs no call.
inline bool readHex(std::string_view text, int maxDigits, quint32 &value)
{
    if (text.empty() || text.size() > size_t(maxDigits))
        return false;
    value = 0;
    for (char c : text) {
        const int digit = HexDigits[quint8(c)];
        if (digit < 0)
            return false;
        value = value << 4 | quint32(digit);
    }
    return true;
}

// As QByteArray::toDouble(): false for text that is not a number.
bool toDouble(std::string_view text, double &value);

// As QByteArray::toInt(): 0 and false for text that is not an int.
int toInt(std::string_view text, bool *ok = nullptr);

} // namespace LineFields
