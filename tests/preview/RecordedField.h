#pragma once
// A recorded field for the preview's tests: an installation folder with a
// registry whose current field has a track of known records, written line by
// line as the field-work program writes them. Each record's tokens are kept,
// so a test compares what the preview shows with the file's own text.
#include "common/Cp1251.h"
#include "common/NumberForm.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace kv::test {

struct Record {
    QString speed, path, area, x, y, azimut, date, time, width, fill, square;
    QByteArray line() const
    {
        const QString s = QStringLiteral("$GBASE;V4;%1;%2;%3;5530,0001;3736;149;%4;%5;%6;10;%7;%8;4;%9;%10;0;%11;0,9;*00\r\n")
                              .arg(speed, path, area, x, y, azimut, date, time, width)
                              .arg(fill, square);
        return s.toLatin1();
    }
};

// n records at 10 a second from 31.12.2024 23:59:40 UTC (so a shift of a few
// hours crosses the year), driving north-east at about 12 km/h with the
// spraying on, then off for the last fifth; a measurement over the middle.
inline std::vector<Record> makeRecords(int n)
{
    std::vector<Record> r;
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 59, 40), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        const QDateTime t = start.addMSecs(qint64(i) * 100);
        Record rec;
        rec.speed = formatGeneral(truncateTo(11.5 + (i % 9) * 0.35, 1));
        rec.path = formatGeneral(truncateTo(i * 0.337, 1));
        rec.area = formatGeneral(truncateTo(i * 0.337 * 18 / 10000, 1));
        rec.x = formatGeneral(411500.25 + i * 0.238);
        rec.y = formatGeneral(6153700.5 + i * 0.238);
        rec.azimut = QStringLiteral("50");
        rec.date = t.toString(QStringLiteral("ddMMyy"));
        rec.time = t.toString(QStringLiteral("hhmmss")) + QStringLiteral(",%1").arg(t.time().msec() / 10, 2, 10, QLatin1Char('0'));
        rec.width = QStringLiteral("18");
        rec.fill = i < n * 4 / 5 ? QStringLiteral("1") : QStringLiteral("0");
        rec.square = i >= n / 3 && i < n / 2 ? QStringLiteral("1") : QStringLiteral("0");
        r.push_back(rec);
    }
    return r;
}

inline QByteArray trackText(const std::vector<Record>& records)
{
    QByteArray t = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;"
                   "C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
    for (const Record& r : records)
        t += r.line();
    return t;
}

// The installation: field 2 current, named, its track as given.
inline void writeField(const TempInstall& inst, const QByteArray& track, const QByteArray& settings = QByteArray())
{
    inst.write(QStringLiteral("_base/base.ini"),
               toCp1251(u"[Fields]\r\nCount=3\r\nCurrent=2\r\n[2]\r\nName=Поле у реки\r\nZOOM=8\r\nVisible=true\r\n"));
    inst.write(QStringLiteral("_base/2/GBASE.txt"), track);
    if (!settings.isEmpty())
        inst.write(QStringLiteral("Settings.ini"), settings);
}

// Every file below dir with its bytes, to show that nothing was written.
inline std::map<QString, QByteArray> snapshot(const QString& dir)
{
    std::map<QString, QByteArray> files;
    std::vector<QString> todo{dir};
    while (!todo.empty()) {
        const QString d = todo.back();
        todo.pop_back();
        for (const QFileInfo& fi : QDir(d).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir()) {
                todo.push_back(fi.filePath());
                files[fi.filePath() + QLatin1Char('/')] = QByteArray();
            } else {
                QFile f(fi.filePath());
                f.open(QIODevice::ReadOnly);
                files[fi.filePath()] = f.readAll();
            }
        }
    }
    return files;
}

// What the preview should show for a record, shifted by hours: the tile
// forms of the work screen (dd.mm.yy, hh:mm:ss) and the recorded numbers.
inline QStringList expectedReadout(const Record& r, int shiftHours)
{
    const QDateTime t = QDateTime(QDate(2000 + r.date.mid(4, 2).toInt(), r.date.mid(2, 2).toInt(), r.date.left(2).toInt()),
                                  QTime(r.time.left(2).toInt(), r.time.mid(2, 2).toInt(), r.time.mid(4, 2).toInt()), Qt::UTC)
                            .addSecs(qint64(shiftHours) * 3600);
    return {t.toString(QStringLiteral("dd.MM.yy")), t.toString(QStringLiteral("hh:mm:ss")), r.speed, r.path, r.area};
}

} // namespace kv::test
