#pragma once
// The receive buffer of the GNSS reader and the cutting of one NMEA sentence
// out of it. Fixed storage: nothing is allocated per sentence.
//
// Line ends: LF is dropped, CR becomes ";", so a sentence ends in ";". The
// walk splits fields at "*", "," and ";" and turns "." into "," (the
// program's decimal separator); field 0 is the word with its "$".
#include <QByteArrayView>
#include <string_view>

namespace kv::work {

class NmeaBuffer {
public:
    static constexpr int kMaxFields = 41;   // indexes 0 .. 40; surplus fields are dropped
    static constexpr int kOverflow = 1000;  // more than this many characters empties the buffer

    // Appends received bytes. Returns true when the buffer went over 1000
    // characters and was emptied.
    bool append(QByteArrayView bytes);
    int size() const { return len_; }
    std::string_view text() const { return {buf_, std::size_t(len_)}; }
    void clear() { len_ = 0; }

    // Walks the buffer for one complete sentence (from a "$" to its ";").
    // When found, removes everything up to and including that ";" and makes
    // its fields and text available; otherwise leaves the buffer as it is.
    bool takeSentence();

    // Field i of the last sentence taken; empty beyond its last field.
    std::string_view field(int i) const;
    // The sentence as received, from its "$" to just before its ";".
    std::string_view sentence() const { return {text_, std::size_t(textLen_)}; }

private:
    char buf_[kOverflow + 1] = {};
    int len_ = 0;
    char text_[kOverflow + 1] = {};
    int textLen_ = 0;
    char fieldChars_[kOverflow + 1] = {};
    int fieldStart_[kMaxFields + 1] = {};
    int lastField_ = -1;
};

// XOR of the characters before the first "*" (every "$" skipped) against the
// two characters after it, which must be upper-case hexadecimal.
bool NmeaChecksumOk(std::string_view sentence);

} // namespace kv::work
