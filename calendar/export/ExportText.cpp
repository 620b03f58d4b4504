#include "ExportText.h"

#include "common/Cp1251.h"

#include <array>
#include <cmath>

namespace kv::calendar {
namespace {

// Windows-1251 lower-case byte -> its capital, as the code page folds letters.
unsigned char foldCp1251(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<unsigned char>(b - 0x20);
    if (b >= 0xE0) // а..я
        return static_cast<unsigned char>(b - 0x20);
    switch (b) {
    case 0xB8: return 0xA8; // ё
    case 0x90: return 0x80; // ђ
    case 0x83: return 0x81; // ѓ
    case 0x9A: return 0x8A; // љ
    case 0x9C: return 0x8C; // њ
    case 0x9D: return 0x8D; // ќ
    case 0x9E: return 0x8E; // ћ
    case 0x9F: return 0x8F; // џ
    case 0xA2: return 0xA1; // ў
    case 0xBC: return 0xA3; // ј
    case 0xB4: return 0xA5; // ґ
    case 0xBA: return 0xAA; // є
    case 0xBF: return 0xAF; // ї
    case 0xB3: return 0xB2; // і
    case 0xBE: return 0xBD; // ѕ
    default: return b;
    }
}

// Latin text of the capitals А (0xC0) to Я (0xDF), in code page order.
constexpr std::array<const char*, 32> kCapitals = {
    "A", "B", "V", "G", "D", "E", "G", "Z",  // А Б В Г Д Е Ж З
    "I", "",  "K", "L", "M", "N", "O", "P",  // И Й К Л М Н О П
    "R", "S", "T", "U", "F", "H", "C", "CH", // Р С Т У Ф Х Ц Ч
    "SH", "SH", "", "E", "", "E", "U", "YA", // Ш Щ Ъ Ы Ь Э Ю Я
};

} // namespace

QString DotDecimal(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

double NmeaToDegrees(double v)
{
    const double q = v / 100;
    const double d = std::trunc(q);
    return d + (q - d) * 100 / 60;
}

QString Translit(const QString& text)
{
    const QByteArray bytes = toCp1251(text);
    QString out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const unsigned char b = foldCp1251(static_cast<unsigned char>(c));
        if (b >= 0xC0)
            out += QLatin1String(kCapitals[b - 0xC0]);
        else if (b == 0xA8) // Ё
            out += QLatin1Char('E');
        else if (b >= '0' && b <= '9')
            out += QLatin1Char(char(b));
        else if (b == ' ' || b == '_')
            out += QLatin1Char('_');
    }
    return out;
}

QString SpacesToUnderscores(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char(' '), QLatin1Char('_'));
    return out;
}

} // namespace kv::calendar
