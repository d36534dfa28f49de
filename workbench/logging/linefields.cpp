#include "linefields.h"

#include <QByteArray>

namespace LineFields {

namespace {

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Powers of ten that a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MaxExactPower = int(std::size(ExactPowersOfTen)) - 1;
constexpr quint64 MaxExactInteger = quint64(1) << 53;
// So many decimal digits never overflow 64 bits.
constexpr int MaxDigits = 19;

// Digits, a point and digits, "1.500000": the digits as an integer and the
// number of them after the point. False for anything else.
bool readPlainDecimal(std::string_view text, quint64 &digits, int &decimals)
{
    digits = 0;
    decimals = 0;
    size_t i = 0;
    while (i < text.size() && isDigit(text[i]) && i < MaxDigits)
        digits = digits * 10 + quint64(text[i++] - '0');
    if (i == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        const size_t point = i++;
        while (i < text.size() && isDigit(text[i]) && i <= MaxDigits)
            digits = digits * 10 + quint64(text[i++] - '0');
        decimals = int(i - point - 1);
        if (decimals == 0)
            return false;
    }
    return i == text.size();
}

} // namespace

int split(std::string_view line, std::string_view *fields, int capacity)
{
    int count = 0;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            return count;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (count < capacity)
            fields[count] = std::string_view(line.data() + start, i - start);
        ++count;
    }
}

std::string_view trimmed(std::string_view line)
{
    size_t start = 0;
    size_t end = line.size();
    while (start < end && isBlank(line[start]))
        ++start;
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.substr(start, end - start);
}

// Digits that fit a double's 53 bits, divided by a power of ten that a
// double holds, round once, as the full conversion's exact result does: the
// same double. Other text (a sign, an exponent, more digits) takes the
// full conversion.
bool toDouble(std::string_view text, double &value)
{
    quint64 digits = 0;
    int decimals = 0;
    if (readPlainDecimal(text, digits, decimals) && digits <= MaxExactInteger && decimals <= MaxExactPower) {
        value = double(digits) / ExactPowersOfTen[decimals];
        return true;
    }
    bool ok = false;
    value = QByteArray(text.data(), int(text.size())).toDouble(&ok);
    return ok;
}

// Up to nine digits always fit; other text takes QByteArray's conversion.
int toInt(std::string_view text, bool *ok)
{
    constexpr size_t SafeDigits = 9;
    if (!text.empty() && text.size() <= SafeDigits) {
        int value = 0;
        size_t i = 0;
        while (i < text.size() && isDigit(text[i]))
            value = value * 10 + (text[i++] - '0');
        if (i == text.size()) {
            if (ok)
                *ok = true;
            return value;
        }
    }
    return QByteArray(text.data(), int(text.size())).toInt(ok);
}

} // namespace LineFields
