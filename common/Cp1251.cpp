/*
 * Converts between Windows-1251 bytes and UTF-16, one character per byte. Bytes below 0x80 map to
 * themselves and 0xC0..0xFF form one straight run of Cyrillic letters, so only 0x80..0xBF are
 * looked up in kHigh. Encoding applies the same rules in reverse and scans the table for the
 * upper-half characters.
 */
#include "Cp1251.h"

#include <array>

namespace kv {
namespace {

// Upper half of the code page, bytes 0x80 to 0xBF; 0xC0..0xFF map to U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

} // namespace

QString fromCp1251(QByteArrayView bytes)
{
    QString out;
    // The result always has exactly one character per byte, so it is sized up front and filled in
    // place.
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char16_t ch;
        if (b < 0x80)
            ch = b;
        else if (b < 0xC0)
            ch = kHigh[b - 0x80];
        else
            ch = static_cast<char16_t>(0x0410 + (b - 0xC0));
        dst[i] = QChar(ch);
    }
    return out;
}

int cp1251Byte(char16_t ch)
{
    if (ch < 0x80)
        return ch;
    if (ch >= 0x0410 && ch <= 0x044F)
        return 0xC0 + (ch - 0x0410);
    // Linear scan of the 64 entries. The U+FFFD entry is skipped, so the replacement character
    // encodes as '?' and not as a byte.
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == ch && ch != 0xFFFD)
            return 0x80 + i;
    return -1;
}

QByteArray toCp1251(QStringView text)
{
    QByteArray out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each UTF-16 unit is encoded on its own, so a surrogate pair becomes two '?' bytes.
        const int b = cp1251Byte(text[i].unicode());
        out[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

} // namespace kv
