#pragma once
// Cuts the receiver's byte stream into NMEA sentences for the monitor.
//
// A "$" starts a sentence and empties its fields; "," and "*" open the next
// field; "." is stored as ","; CR ends the sentence, and the end marker (one
// character 0) is stored into the field after the last one. Every character
// but CR also goes into the sentence text, which ends in CR LF. Bytes after
// the last CR wait for the next read.
//
// Only the sentence being built is kept, so memory stays bounded whatever
// the line brings: a sentence longer than kMaxSentence characters, or with
// more separators than the field list has places, is dropped at its CR.
#include <QByteArray>
#include <QByteArrayView>
#include <array>

namespace kv::gps {

class NmeaSplitter {
public:
    static constexpr int kFieldCount = 41;
    static constexpr char kEndMarker = '\0';
    static constexpr qsizetype kMaxSentence = 4096; // characters; NMEA allows 82

    // Adds bytes read from the port.
    void append(QByteArrayView bytes) { pending_.append(bytes.data(), bytes.size()); }

    // Splits up to the next CR. True when a complete sentence is ready in
    // field() and sentence(); false when the bytes ran out first.
    bool next();

    // Field i as stored, the end marker included.
    const QByteArray& field(int i) const { return fields_[size_t(i)]; }
    // Field i with the end marker read as empty; empty beyond the list.
    QByteArrayView value(int i) const;
    // The sentence as received from its "$", ending in CR LF.
    const QByteArray& sentence() const { return text_; }

    // Bytes read but not split yet (those after an interrupted split).
    qsizetype pendingBytes() const { return pending_.size() - pos_; }

private:
    void clearFields();
    void store(char c);

    QByteArray pending_;
    qsizetype pos_ = 0;
    std::array<QByteArray, kFieldCount> fields_;
    int index_ = 0;
    QByteArray text_;
    bool overflow_ = false;   // the sentence outgrew the field list or kMaxSentence
    bool clearAfter_ = false; // the last sentence handed out started with "$"
};

// The NMEA checksum test over a sentence text: the XOR of its characters
// after "$" up to the first "*", as two upper-case hexadecimal digits, must
// equal the two characters after that "*".
bool checksumOk(QByteArrayView sentence);

} // namespace kv::gps
