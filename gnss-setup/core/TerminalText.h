#pragma once
// The text of the terminal memo. It keeps only the newest text: once it
// outgrows its capacity the oldest quarter goes, so a terminal left open all
// day holds at most capacity characters however long the stream runs.
#include <QString>
#include <QStringView>

namespace kv::gps {

class TerminalText {
public:
    static constexpr qsizetype kDefaultCapacity = 256 * 1024; // characters

    explicit TerminalText(qsizetype capacity = kDefaultCapacity)
        : capacity_(capacity)
    {
    }

    void append(QStringView more);
    void replace(const QString& text);
    void clear() { replace(QString()); }

    const QString& text() const { return text_; }
    qsizetype capacity() const { return capacity_; }

    // Changes whenever text no longer starts with what it held before
    // (replaced, cleared or trimmed): a view that follows the text appends
    // what came since while the generation stays, and redraws it otherwise.
    quint64 generation() const { return generation_; }

private:
    QString text_;
    qsizetype capacity_;
    quint64 generation_ = 0;
};

} // namespace kv::gps
