#include "NmeaBuffer.h"

#include <cstring>

namespace kv::work {

bool NmeaBuffer::append(QByteArrayView bytes)
{
    int total = len_;
    for (const char c : bytes) {
        if (c == '\n')
            continue;
        if (total < kOverflow + 1)
            buf_[total] = c == '\r' ? ';' : c;
        ++total;
    }
    if (total > kOverflow) {
        len_ = 0;
        return true;
    }
    len_ = total;
    return false;
}

bool NmeaBuffer::takeSentence()
{
    bool started = false;
    int index = 0;
    int textLen = 0;
    int chars = 0;
    fieldStart_[0] = 0;
    for (int p = 0; p < len_; ++p) {
        const char c = buf_[p];
        if (c == '$') {
            started = true;
            index = 0;
            textLen = 0;
            chars = 0;
        }
        if (c == '*' || c == ',' || c == ';') {
            if (started) {
                ++index;
                if (index < kMaxFields)
                    fieldStart_[index] = chars;
            }
        } else if (index < kMaxFields) {
            fieldChars_[chars++] = c == '.' ? ',' : c;
        }
        if (c == ';' && started) {
            lastField_ = index < kMaxFields ? index : kMaxFields - 1;
            fieldStart_[lastField_ + 1] = chars;
            textLen_ = textLen;
            std::memcpy(text_, buf_ + (p - textLen), std::size_t(textLen));
            len_ -= p + 1;
            std::memmove(buf_, buf_ + p + 1, std::size_t(len_));
            return true;
        }
        ++textLen;
    }
    return false;
}

std::string_view NmeaBuffer::field(int i) const
{
    if (i < 0 || i > lastField_)
        return {};
    return {fieldChars_ + fieldStart_[i], std::size_t(fieldStart_[i + 1] - fieldStart_[i])};
}

bool NmeaChecksumOk(std::string_view s)
{
    const std::size_t star = s.find('*');
    if (star == std::string_view::npos || s.size() - star - 1 < 2)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i < star; ++i)
        if (s[i] != '$')
            sum ^= static_cast<unsigned char>(s[i]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    return s[star + 1] == kHex[(sum >> 4) & 0xF] && s[star + 2] == kHex[sum & 0xF];
}

} // namespace kv::work
