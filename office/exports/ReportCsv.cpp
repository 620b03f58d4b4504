/*
 * Renders a work report as a semicolon-separated CSV in UTF-8 for spreadsheets: a header row, each
 * unit's field rows followed by that unit's total, and a grand total last. Numbers use a decimal
 * comma, which is why the separator is a semicolon.
 */
#include "office/exports/ReportCsv.h"

#include <QDateTime>
#include <QStringList>

namespace kv::office {
namespace {

QString number(double v, int decimals) { return QString::number(v, 'f', decimals).replace(u'.', u','); }
QString optionalNumber(const std::optional<double>& v, int decimals) { return v ? number(*v, decimals) : QString(); }
// Square metres to hectares with four decimals: 12345 m² gives "1,2345"; no area gives an empty
// cell.
QString hectares(const std::optional<double>& m2) { return m2 ? number(*m2 / 10000, 4) : QString(); }

QString time(const std::optional<std::int64_t>& ms, const QTimeZone& zone)
{
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, zone).toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

void row(QByteArray& out, const QStringList& cells)
{
    out += cells.join(u';').toUtf8();
    out += "\r\n";
}

// A total row: whose, what, and the sums.
QStringList totalRow(const QString& unit, const QString& ident, const QString& label, const WorkTotals& t)
{
    // Three empty cells stand for the field number, start and end columns, so the sums line up
    // under the field rows.
    return {unit, ident, label + QStringLiteral(" (полей: %1)").arg(t.fields), QString(), QString(), QString(),
            hectares(t.workedM2), hectares(t.measuredM2), number(t.hours, 2), number(t.kmDriven, 2), number(t.kmSprayed, 2)};
}

} // namespace

QString csvText(const QString& text)
{
    QString t = text;
    // Text that begins with =, +, -, @ or a control character gets a leading apostrophe, so a
    // spreadsheet shows it as text rather than a formula: "=1+2" becomes "'=1+2".
    if (!t.isEmpty() && (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@' || t[0] < QChar(0x20)))
        t.prepend(u'\'');
    // Then a cell holding the separator, a quote or a line break is quoted, with inner quotes
    // doubled: a"b;c becomes "a""b;c".
    if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
        t = u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return t;
}

QByteArray reportCsv(const WorkReport& r)
{
    // The UTF-8 byte order mark, which lets spreadsheet programs detect the encoding of the
    // Cyrillic headers.
    QByteArray out("\xEF\xBB\xBF");
    row(out, {QStringLiteral("Машина"), QStringLiteral("Идентификатор"), QStringLiteral("Поле"), QStringLiteral("№ поля"),
              QStringLiteral("Начало"), QStringLiteral("Конец"), QStringLiteral("Обработано, га"), QStringLiteral("Измерено, га"),
              QStringLiteral("Часы работы"), QStringLiteral("Проехал, км"), QStringLiteral("Опрыскал, км")});
    const QTimeZone& zone = r.period.zone;
    for (const UnitWork& u : r.units) {
        const QString unit = csvText(u.displayName.value_or(QString()));
        const QString ident = csvText(u.val + QStringLiteral(" / ") + u.num);
        for (const FieldWork& f : u.fields)
            row(out, {unit, ident, csvText(fieldLabel(f.field.head)), QString::number(f.field.head.number), time(f.startMs, zone),
                      time(f.endMs, zone), hectares(f.field.workedM2), hectares(f.measuredM2), optionalNumber(f.hours, 2),
                      number(f.kmDriven, 2), optionalNumber(f.kmSprayed, 2)});
        row(out, totalRow(unit, ident, QStringLiteral("Итого по машине"), u.totals));
    }
    row(out, totalRow(QString(), QString(), QStringLiteral("Итого"), r.totals));
    return out;
}

} // namespace kv::office
