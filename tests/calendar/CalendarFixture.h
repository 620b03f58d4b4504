#pragma once
// A fresh installation folder with a fake clock for each calendar test, and
// small writers for the registry and track files the field-work program
// leaves behind.
#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include "common/Cp1251.h"
#include "common/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kv::test {

class CalendarTest : public ::testing::Test {
protected:
    // Writes _base\base.ini from lines (UTF-8 here, Windows-1251 on disk).
    void writeRegistry(const QStringList& lines)
    {
        install.write(QStringLiteral("_base/base.ini"), toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    IniDocument registry() const { return IniDocument::parse(install.read(QStringLiteral("_base/base.ini"))); }
    QByteArray registryBytes() const { return install.read(QStringLiteral("_base/base.ini")); }
    QString reg(const QString& section, const QString& key) const
    {
        return registry().readString(section, key, QStringLiteral("<absent>"));
    }
    bool exists(const QString& rel) const { return QFileInfo::exists(install.file(rel)); }
    // The registry's folder takes no new file, even for root, when the name
    // of this process's temporary copy is taken by a folder.
    void refuseRegistryWrites(bool on)
    {
        const QString temp = install.file("_base/base.ini") + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(on ? QDir().mkpath(temp) : QDir(temp).removeRecursively());
    }
    // What the calendar's box says for a registry write refused that way.
    QString registryRefusal() const
    {
        return QStringLiteral("Не удалось записать файл %1: на месте файла стоит папка")
            .arg(QDir::current().filePath(QStringLiteral("_base/base.ini")));
    }

    // The messages of logFile.txt, in order.
    QStringList logMessages() const
    {
        QStringList out;
        for (const QString& line : fromCp1251(install.read(QStringLiteral("logFile.txt"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const qsizetype open = line.indexOf(QLatin1Char('"'));
            out << line.mid(open + 1, line.size() - open - 3); // between the quotes, before ";
        }
        return out;
    }

    // A registry section for a visible field.
    static QStringList field(int n, const QString& name, const QString& date, const QString& time,
                             const QString& sync = {}, const QString& visible = QStringLiteral("true"))
    {
        QStringList l{QStringLiteral("[%1]").arg(n), QStringLiteral("Name=") + name, QStringLiteral("Date=") + date};
        if (!time.isNull())
            l << QStringLiteral("Time=") + time;
        l << QStringLiteral("Visible=") + visible;
        if (!sync.isNull())
            l << QStringLiteral("Sync=") + sync;
        return l;
    }
    static QStringList fields(int count, int current)
    {
        return {QStringLiteral("[Fields]"), QStringLiteral("Count=%1").arg(count), QStringLiteral("Current=%1").arg(current)};
    }

    // One track record as the field-work program writes it; x, y are the
    // texts of the easting and northing, square the measurement token.
    static QByteArray record(const QByteArray& x, const QByteArray& y, const QByteArray& square)
    {
        return "$GBASE;V4;12,3;1520,4;2,7;5530,1234;3859,8;152,4;" + x + ";" + y + ";103;10;150612;123519,00;4;18;1;0;" + square
            + ";0,9;*00\r\n";
    }
    static QByteArray header()
    {
        return "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
               "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
    }
    // A track file of field n from (x, y, square) triples in metres.
    struct Corner {
        double x, y;
        int square;
    };
    static QByteArray num(double v) { return QByteArray::number(v, 'f', 3).replace('.', ','); }
    void writeTrack(int n, const std::vector<Corner>& corners, const QByteArray& extra = {})
    {
        QByteArray t = header();
        for (const Corner& c : corners)
            t += record(num(c.x), num(c.y), QByteArray::number(c.square));
        t += extra;
        install.write(QStringLiteral("_base/%1/GBASE.txt").arg(n), t);
    }

    TempInstall install;
    FakePlatform fake;
};

} // namespace kv::test
