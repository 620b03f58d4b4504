// Number and date forms on arbitrary text: no crash, and every real that
// reads back prints in the general form and reads back equal to 15 digits.
#include "common/DateForm.h"
#include "common/NumberForm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto v = kv::parseReal(text)) {
        const QString printed = kv::formatGeneral(*v);
        const auto back = kv::parseReal(QStringView(printed));
        if (!back || std::abs(*back - *v) > std::abs(*v) * 1e-14)
            std::abort();
    }
    const QString q = QString::fromLatin1(text.data(), qsizetype(size));
    kv::parseInteger(q);
    const qsizetype mid = q.indexOf(QLatin1Char(' '));
    if (const auto dt = kv::parseDateTime(QStringView(q).left(mid < 0 ? q.size() : mid), QStringView(q).mid(mid < 0 ? q.size() : mid + 1))) {
        if (kv::parseDate(kv::formatDate(dt->date())) != dt->date())
            std::abort();
        kv::addHours(*dt, 1000000);
    }
    return 0;
}
