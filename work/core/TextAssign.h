#pragma once
// Setting aView texts from raw bytes without a new allocation each time:
// the string keeps its buffer when it already holds enough room.
#include <QString>
#include <string_view>

namespace kv::work {

inline void assignBytes(QString& dst, std::string_view bytes)
{
    const qsizetype n = qsizetype(bytes.size());
    dst.resize(n);
    QChar* d = dst.data();
    for (qsizetype i = 0; i < n; ++i)
        d[i] = QChar(char16_t(static_cast<unsigned char>(bytes[std::size_t(i)])));
}

} // namespace kv::work
