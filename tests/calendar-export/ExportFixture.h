/*
 * Gives each ExportTest a temporary installation folder and a FakePlatform that makes real copies.
 * It also gives a RecordingGauge that counts and keeps every panel call, so a test can check what
 * was shown and in what order. Registry and settings files are written in Windows-1251 with CRLF
 * lines. Helpers build a one-field registry, read keys back, split the log into messages, and
 * assemble track files from a fixed header and records.
 */
#pragma once
// A fresh installation folder, a fake clock and a progress panel that
// records what the export, the upload and the e-mail show on it.
#include "calendar/export/GaugePanel.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include "common/Cp1251.h"
#include "common/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace kv::test {

// Every call is counted or kept. texts holds each setText in order and ranges holds each maximum.
// onEvents, when set, runs inside processEvents, so a test can act in the middle of an export or
// upload.
class RecordingGauge : public kv::calendar::GaugePanel {
public:
    void centre() override { ++centres; }
    void show() override { shown = true; }
    void hide() override { shown = false; ++hides; }
    void setText(const QString& t) override
    {
        text = t;
        texts.push_back(t);
    }
    void setRange(qint64 lo, qint64 hi) override
    {
        minimum_ = lo;
        maximum_ = hi;
        // Only the upper bound goes into ranges; the lower bound just replaces minimum_.
        ranges.push_back(hi);
    }
    void setPosition(qint64 p) override
    {
        position = p;
        ++positions;
    }
    qint64 maximum() const override { return maximum_; }
    void setColour(Colour c) override { colour = c; }
    void processEvents() override
    {
        ++events;
        if (onEvents)
            onEvents();
    }

    bool shown = false;
    int centres = 0;
    int hides = 0;
    QString text;
    std::vector<QString> texts;
    qint64 minimum_ = 0;
    qint64 maximum_ = 100;
    std::vector<qint64> ranges;
    qint64 position = 0;
    qint64 positions = 0;
    Colour colour = Colour::Green;
    qint64 events = 0;
    std::function<void()> onEvents;
};

class ExportTest : public ::testing::Test {
protected:
    ExportTest() { fake.realCopies = true; }

    // _base\base.ini from lines (UTF-8 here, Windows-1251 on disk).
    void writeRegistry(const QStringList& lines)
    {
        install.write(QStringLiteral("_base/base.ini"), toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    void writeSettings(const QStringList& lines)
    {
        install.write(QStringLiteral("Settings.ini"), toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // The registry of one current field n.
    void writeField(int n, const QString& name, const QString& extra = {})
    {
        // Count is n + 1, so field n falls within the count. The field is current and visible,
        // with fixed dates, times and area, and extra lines are appended after its keys.
        QStringList l{QStringLiteral("[Fields]"), QStringLiteral("Count=%1").arg(n + 1), QStringLiteral("Current=%1").arg(n),
                      QStringLiteral("[%1]").arg(n), QStringLiteral("Name=") + name, QStringLiteral("Date=11.12.2026"),
                      QStringLiteral("Time=9:05:07"), QStringLiteral("EndDate=11.12.2026"), QStringLiteral("EndTime=10:15:00"),
                      QStringLiteral("Ploshad=0,0645"), QStringLiteral("Visible=true")};
        if (!extra.isEmpty())
            l << extra;
        writeRegistry(l);
    }
    IniDocument registry() const { return IniDocument::parse(install.read(QStringLiteral("_base/base.ini"))); }
    QString reg(const QString& section, const QString& key) const
    {
        // A missing key reads back as <absent>, so a test can tell it from an empty value.
        return registry().readString(section, key, QStringLiteral("<absent>"));
    }
    bool exists(const QString& rel) const { return QFileInfo::exists(install.file(rel)); }
    // The messages of logFile.txt, between their quotes.
    QStringList logMessages() const
    {
        QStringList out;
        for (const QString& line : fromCp1251(install.read(QStringLiteral("logFile.txt"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const qsizetype open = line.indexOf(QLatin1Char('"'));
            // Given the line x "abc"; of 8 characters, the quote is at 2 and mid(3, 3) gives abc.
            // The closing quote and the semicolon are the last two characters.
            out << line.mid(open + 1, line.size() - open - 3); // between the quotes, before ";
        }
        return out;
    }
    static QByteArray data(const QString& name)
    {
        QFile f(QStringLiteral(KV_TEST_DATA_DIR "/calendar-export/") + name);
        // A missing data file gives an empty array instead of failing here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QByteArray header()
    {
        return "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
               "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
    }
    // One record; texts as they stand in the file.
    static QByteArray record(const QByteArray& lat, const QByteArray& lon, const QByteArray& x, const QByteArray& y,
                             const QByteArray& fill = "1", const QByteArray& square = "0", const QByteArray& azimut = "0",
                             const QByteArray& width = "18")
    {
        // Fields not passed are fixed, with decimal commas as on disk. The record opens with
        // $GBASE, follows the header's columns in order, and ends with *00.
        return "$GBASE;V4;12,3;10,4;0,1;" + lat + ";" + lon + ";150;" + x + ";" + y + ";" + azimut + ";10;150612;123519,00;4;"
            + width + ";" + fill + ";0;" + square + ";0,9;*00\r\n";
    }

    TempInstall install;
    FakePlatform fake;
    RecordingGauge gauge;
};

} // namespace kv::test
