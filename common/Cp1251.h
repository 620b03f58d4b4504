#pragma once
// Windows-1251, the 8-bit code page of every text file the suite keeps on disk.
#include <QByteArray>
#include <QString>

namespace kv {

// Decodes Windows-1251 bytes; the one unassigned byte (0x98) becomes U+FFFD.
QString fromCp1251(QByteArrayView bytes);

// Encodes to Windows-1251; characters the code page lacks become '?'.
QByteArray toCp1251(QStringView text);

// The Windows-1251 byte of one character, or -1 when the code page lacks it.
int cp1251Byte(char16_t ch);

} // namespace kv
