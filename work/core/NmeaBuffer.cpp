/*
 * Keeps the receiver's text in one fixed array, where start_ to len_ is what still waits. append
 * compacts the array, keeps only the newest kCapacity characters and turns line ends into ";".
 * takeSentence cuts the next "$" to ";" sentence into fields and text. newerRmcWaiting looks ahead
 * for a later RMC with a right checksum and caches buffer offsets in rmcAt_ and rmcScanned_, so
 * every step that moves characters resets them.
 */
#include "NmeaBuffer.h"

#include <cstring>

namespace kv::work {

void NmeaBuffer::clear()
{
    start_ = len_ = 0;
    rmcAt_ = -1;
    rmcScanned_ = 0;
}

void NmeaBuffer::compact()
{
    if (start_ > 0) {
        std::memmove(buf_, buf_ + start_, std::size_t(len_ - start_));
        len_ -= start_;
        start_ = 0;
    }
    // Offsets change here, so the RMC look-ahead must start over.
    rmcAt_ = -1;
    rmcScanned_ = 0;
}

int NmeaBuffer::append(QByteArrayView bytes)
{
    compact();
    int incoming = 0;
    for (const char c : bytes)
        incoming += c != '\n';
    // Only the newest kCapacity characters of what was held plus what came.
    int dropped = 0;
    int skipNew = 0;
    // Example: 16000 held and 1000 new drop 616, all from the old text; 100 held and 17000 new
    // drop all 100 old ones and skip the first 616 new.
    if (len_ + incoming > kCapacity) {
        dropped = len_ + incoming - kCapacity;
        const int fromOld = dropped < len_ ? dropped : len_;
        std::memmove(buf_, buf_ + fromOld, std::size_t(len_ - fromOld));
        len_ -= fromOld;
        skipNew = dropped - fromOld;
    }
    for (const char c : bytes) {
        if (c == '\n')
            continue;
        if (skipNew > 0) {
            --skipNew;
            continue;
        }
        buf_[len_++] = c == '\r' ? ';' : c;
    }
    return dropped;
}

bool NmeaBuffer::takeSentence()
{
    bool started = false;
    int index = 0;
    int textLen = 0;
    int chars = 0;
    fieldStart_[0] = 0;
    for (int p = start_; p < len_; ++p) {
        const char c = buf_[p];
        // A "$" restarts the collection, so a cut-off sentence or junk before it is discarded;
        // text before the first "$" never becomes fields.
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
            // Fields past kMaxFields are not stored, and field 40 is closed at the characters
            // collected so far. Example: "$GPGGA,1.5*7F;" gives "$GPGGA", "1,5", "7F" and
            // lastField_ 2.
            lastField_ = index < kMaxFields ? index : kMaxFields - 1;
            fieldStart_[lastField_ + 1] = chars;
            textLen_ = textLen;
            // textLen counts from the "$" to just before this ";", so text_ keeps the raw
            // sentence, dots included.
            std::memcpy(text_, buf_ + (p - textLen), std::size_t(textLen));
            start_ = p + 1;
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

bool NmeaBuffer::newerRmcWaiting() const
{
    // An RMC found earlier and not yet taken still waits.
    if (rmcAt_ >= start_)
        return true;
    for (int p = rmcScanned_ > start_ ? rmcScanned_ : start_; p < len_; ++p) {
        if (buf_[p] != '$')
            continue;
        // A sentence runs to its ";"; a "$" before that starts it again.
        int end = p + 1;
        while (end < len_ && buf_[end] != ';' && buf_[end] != '$')
            ++end;
        if (end == len_) {
            rmcScanned_ = p; // incomplete: looked at again when more comes
            return false;
        }
        if (buf_[end] == '$') {
            p = end - 1;
            continue;
        }
        const std::string_view s(buf_ + p, std::size_t(end - p));
        const std::size_t wordEnd = s.find_first_of(",*");
        if (isRmcWord(s.substr(0, wordEnd)) && NmeaChecksumOk(s)) {
            rmcAt_ = p;
            rmcScanned_ = end;
            return true;
        }
        p = end;
    }
    rmcScanned_ = len_;
    return false;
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

bool isRmcWord(std::string_view w)
{
    return w == "$GPRMC" || w == "$GNRMC";
}

} // namespace kv::work
