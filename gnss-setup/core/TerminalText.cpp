#include "TerminalText.h"

namespace kv::gps {

void TerminalText::append(QStringView more)
{
    if (more.isEmpty())
        return;
    text_.append(more);
    if (text_.size() > capacity_) {
        // Trim to three quarters, so trims (and full redraws) stay rare.
        text_.remove(0, text_.size() - (capacity_ - capacity_ / 4));
        text_.squeeze();
        ++generation_;
    }
}

void TerminalText::replace(const QString& text)
{
    text_ = text.size() > capacity_ ? text.right(capacity_) : text;
    ++generation_;
}

} // namespace kv::gps
