/*
 * Splits buffered port bytes into sentences one next() call at a time. append queues bytes, and
 * next feeds them through store, which fills the sentence text and the current field and moves to
 * the next field at "," and "*". pos_ keeps the place in pending_ between calls, so the following
 * next() resumes after the sentence just returned. A returned sentence's fields stay readable
 * until that following call clears them.
 */
#include "NmeaSplitter.h"

namespace kv::gps {

QByteArrayView NmeaSplitter::value(int i) const
{
    if (i < 0 || i >= kFieldCount)
        return {};
    const QByteArray& f = fields_[size_t(i)];
    // The end marker sits one place past the last real field, so reading it gives empty.
    if (f.size() == 1 && f[0] == kEndMarker)
        return {};
    return f;
}

void NmeaSplitter::clearFields()
{
    for (QByteArray& f : fields_)
        f.clear();
}

void NmeaSplitter::store(char c)
{
    if (overflow_)
        return;
    // Once over the limit, every byte is ignored until a "$" resets overflow_.
    if (text_.size() >= kMaxSentence) {
        overflow_ = true;
        return;
    }
    text_.append(c);
    if (c == ',' || c == '*') {
        ++index_;
        // A separator past the last place marks overflow instead of indexing beyond fields_.
        if (index_ >= kFieldCount)
            overflow_ = true;
        return;
    }
    fields_[size_t(index_)].append(c == '.' ? ',' : c);
}

bool NmeaSplitter::next()
{
    if (clearAfter_) {
        clearFields();
        clearAfter_ = false;
    }
    while (pos_ < pending_.size()) {
        const char c = pending_[pos_++];
        if (c == '$') {
            index_ = 0;
            clearFields();
            text_.clear();
            overflow_ = false;
            store(c);
            continue;
        }
        if (c != '\r') {
            store(c);
            continue;
        }
        // CR: the sentence is complete, unless it has no place for the end marker.
        const bool fits = !overflow_ && index_ + 1 < kFieldCount;
        if (fits)
            fields_[size_t(index_ + 1)] = QByteArray(1, kEndMarker);
        text_.append("\r\n");
        clearAfter_ = text_.startsWith('$');
        if (fits)
            return true;
        // Dropped; a later "$" starts afresh.
        if (clearAfter_) {
            clearFields();
            clearAfter_ = false;
        }
        overflow_ = true;
        text_.clear();
    }
    // Everything is consumed, so the buffer is emptied rather than kept growing.
    pending_.clear();
    pos_ = 0;
    return false;
}

bool checksumOk(QByteArrayView sentence)
{
    const qsizetype star = sentence.indexOf('*');
    // Needs two characters after the "*": "$X*4" fails.
    if (star < 0 || star + 2 >= sentence.size())
        return false;
    unsigned char sum = 0;
    for (qsizetype i = 0; i < star; ++i)
        if (sentence[i] != '$')
            sum ^= static_cast<unsigned char>(sentence[i]);
    static const char hex[] = "0123456789ABCDEF";
    return sentence[star + 1] == hex[sum >> 4] && sentence[star + 2] == hex[sum & 15];
}

} // namespace kv::gps
