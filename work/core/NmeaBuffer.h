#pragma once
// The receive buffer of the GNSS reader and the cutting of NMEA sentences
// out of it. Fixed storage: nothing is allocated per sentence.
//
// Line ends: LF is dropped, CR becomes ";", so a sentence ends in ";". The
// walk splits fields at "*", "," and ";" and turns "." into "," (the
// program's decimal separator); field 0 is the word with its "$".
//
// The buffer holds about four seconds of a modern receiver's busiest output
// (a USB receiver delivers a whole second, 1.5 to 4 KB, at once). When more
// comes than it can hold, the oldest characters go: what is left is the
// freshest data.
#include <QByteArrayView>
#include <string_view>

namespace kv::work {

class NmeaBuffer {
public:
    static constexpr int kMaxFields = 41;     // indexes 0 .. 40; surplus fields are dropped
    static constexpr int kCapacity = 16384;   // characters held at most

    // Appends received bytes. Returns how many of the oldest characters were
    // dropped to make room (0 while everything fits).
    int append(QByteArrayView bytes);
    // Characters waiting (not yet taken).
    int size() const { return len_ - start_; }
    // Characters that can still come in without dropping any.
    int room() const { return kCapacity - size(); }
    std::string_view text() const { return {buf_ + start_, std::size_t(size())}; }
    void clear();

    // Walks the buffer for the next complete sentence (from a "$" to its ";").
    // When found, takes everything up to and including that ";" and makes its
    // fields and text available; otherwise leaves the buffer as it is.
    bool takeSentence();

    // Field i of the last sentence taken; empty beyond its last field.
    std::string_view field(int i) const;
    // The sentence as received, from its "$" to just before its ";".
    std::string_view sentence() const { return {text_, std::size_t(textLen_)}; }

    // Whether a complete RMC sentence with a right checksum waits in the
    // buffer (after the sentence taken last): the fix just taken is then
    // stale. One pass over the buffer between appends, however often asked.
    bool newerRmcWaiting() const;

private:
    void compact();

    char buf_[kCapacity] = {};
    int start_ = 0; // first character not yet taken
    int len_ = 0;   // end of the characters held
    char text_[kCapacity] = {};
    int textLen_ = 0;
    char fieldChars_[kCapacity] = {};
    int fieldStart_[kMaxFields + 1] = {};
    int lastField_ = -1;
    // The scan for a waiting RMC: where one was found, and how far the
    // buffer has been looked through without finding one.
    mutable int rmcAt_ = -1;
    mutable int rmcScanned_ = 0;
};

// XOR of the characters before the first "*" (every "$" skipped) against the
// two characters after it, which must be upper-case hexadecimal.
bool NmeaChecksumOk(std::string_view sentence);

// "$GPRMC" or "$GNRMC", the RMC words the reader takes.
bool isRmcWord(std::string_view word);

} // namespace kv::work
