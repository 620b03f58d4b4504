/*
 * Builds the text lines of the track information screen for the current field. readFieldInfo reads
 * the field's SQUARES count and scans its track once for the measurement numbers that tag points.
 * It then hands measuredAreas an area function that answers 0 for every other number, so only
 * tagged measurements are computed. The remaining lines come from a second read of the field's
 * registry section.
 */
#include "FieldInfo.h"

#include "CalendarPaths.h"
#include "FieldRegistry.h"
#include "common/NumberForm.h"

#include <algorithm>
#include <cmath>

namespace kv::calendar {

QString measuredAreas(int squares, const AreaFunction& area, const std::function<void(const QString&)>& onError)
{
    // -1 is the default readFieldInfo passes for a missing SQUARES; 0 gives an empty string, as
    // the loop never runs.
    if (squares == -1)
        return QStringLiteral("---");
    QString text;
    bool told = false;
    for (int i = 1; i <= squares; ++i) {
        QString t;
        try {
            const double m = area(i);                        // m²
            // For example 123456 m² gives 123.456, cut to 123, then 12.3 ha.
            t = formatGeneral(std::trunc(m / 1000) / 10);    // ha, tenths kept
        } catch (const std::exception& e) {
            t = QStringLiteral("?");
            if (!told && onError)
                onError(QString::fromUtf8(e.what()));
            // Set even when onError is null, so later failures in this call stay silent.
            told = true;
        }
        if (i > 1)
            text += QStringLiteral(" / ");
        text += t + QStringLiteral(" ГА");
    }
    return text;
}

FieldInfo readFieldInfo(const AreaFunction& area, const std::function<void(const QString&)>& onError)
{
    const FieldRegistry registry;
    const int n = registry.currentNumber();
    const QString s = QString::number(n);
    // A SQUARES beyond any real count is damage; measurements that tag no
    // point have no area, and their tracks need not be read for it.
    const int squares = std::min(registry.load().readInteger(s, u"SQUARES", -1), kMaxMeasurement);
    // The lambda keeps references to withPoints and area; it is used only by the measuredAreas
    // call below, while both still live.
    const auto withPoints = squares > 0 ? measurementsInTrack(trackPath(n)) : std::bitset<kMaxMeasurement + 1>();
    const AreaFunction areaOfRecorded = [&](int k) { return withPoints.test(std::size_t(k)) ? area(k) : 0.0; };

    FieldInfo info;
    info.measured = QStringLiteral("Измеренные площади полей: ") + measuredAreas(squares, areaOfRecorded, onError);

    // The areas took their time: read the rest afresh.
    const IniDocument doc = registry.load();
    info.name = doc.readString(s, u"Name", QString());
    info.size = QStringLiteral("Размер трека: ") + doc.readString(s, u"SIZE", QStringLiteral("0")) + QStringLiteral(" точек");
    info.lastWork = QStringLiteral("Дата и время последней обработки: ") + doc.readString(s, u"EndDate", QString())
        + QLatin1Char(' ') + doc.readString(s, u"EndTime", QString());
    info.distance = QStringLiteral("Пройденный путь: ") + formatGeneral(doc.readInteger(s, u"Put", 0) / 1000.0)
        + QStringLiteral(" км");
    info.worked = QStringLiteral("Обработанная площадь: ") + formatGeneral(truncateTo(doc.readFloat(s, u"Ploshad", 0), 1))
        + QStringLiteral(" га");
    const QString sync = doc.readString(s, u"Sync", QString());
    info.sync = sync.isEmpty() ? QStringLiteral("Экспорт не производился.") : QStringLiteral("Дата и время экспорта: ") + sync;
    return info;
}

} // namespace kv::calendar
