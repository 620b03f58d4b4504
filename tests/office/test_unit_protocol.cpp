// The units' requests written by the units' own code (the calendar's record
// and file names, kvGPS's report) and read back by kvOffice's: every value
// arrives as the unit meant it.
#include "office/protocol/RtkReport.h"
#include "office/protocol/UploadRecord.h"

#include "calendar/export/ExportText.h"
#include "calendar/export/TrackUpload.h"
#include "common/Cp1251.h"
#include "common/wire/ReportWire.h"
#include "common/wire/UploadWire.h"
#include "core/NmeaSplitter.h"
#include "core/PositionReport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using kv::wire::FileKind;

namespace {

// Builds a complete NMEA line from a sentence body. The checksum is the XOR of every byte between
// "$" and "*", written as two uppercase hex digits, and the line ends in CR LF so the splitter
// below sees a finished sentence.
QByteArray nmea(const QByteArray& body)
{
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    // rightJustified pads a small sum to two digits: a sum of 10 is written "0A", not "A".
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// One upload of a calendar file. k is the measurement number in the Measurement cases and 0 in the
// others. area is the text as the export writes it, with a comma as the decimal mark, and areaM2
// is the number it must read back as ("1234,5" gives 1234.5).
struct RecordCase {
    const char* what;
    QString val, num;
    int n;           // the field's number
    QString name;    // as typed on the unit
    FileKind kind;
    int k;
    QString area;    // as the export formats it
    double areaM2;
};

TEST(UnitProtocol, TheCalendarsRecordsReadBackAsSent)
{
    // The cases cover Cyrillic names and unit codes, an unconfigured unit ("0", "0"), a one-letter
    // name, and "&", "#", "+" and "%", which a query string must escape.
    const RecordCase cases[] = {
        {"track copy of a Cyrillic field", "KV", "0042", 3, QStringLiteral("ПОЛЕ 2"), FileKind::Track, 0, "0", 0},
        {"strips of a field whose name ends in _2", "KV", "0042", 3, QStringLiteral("ПОЛЕ 2"), FileKind::Strips, 0, "1234,5", 1234.5},
        {"measurement 2: the same file name, told apart by its kind", "KV", "0042", 3, QStringLiteral("ПОЛЕ"), FileKind::Measurement, 2, "400", 400},
        {"measurement 12 of a name with no Latin text", "KV", "0042", 7, QStringLiteral("Й"), FileKind::Measurement, 12, "25", 25},
        {"an unconfigured unit", "0", "0", 1, QStringLiteral("Поле"), FileKind::Strips, 0, "0,25", 0.25},
        {"a name of characters the query escapes", "KV", "1", 12, QStringLiteral("A&B #1+2% x"), FileKind::Strips, 0, "10", 10},
        {"a unit named in Cyrillic", QStringLiteral("КВ"), "7", 40, QStringLiteral("ЖУК"), FileKind::Measurement, 1, "99", 99},
    };
    for (const RecordCase& c : cases) {
        // The entry as the export fills it, sent as the upload sends it.
        kv::calendar::TFiles e;
        // The file name is built from the transliterated name, while e.name keeps the Cyrillic
        // with spaces turned to underscores. Both must come back unchanged.
        e.file = kv::wire::uploadFileName(c.val, c.num, QString::number(c.n), kv::calendar::Translit(c.name), c.kind, c.k);
        e.type = kv::wire::typeOf(c.kind);
        e.fileType = kv::wire::fileTypeOf(c.kind);
        e.val = c.val;
        e.num = c.num;
        e.name = kv::calendar::SpacesToUnderscores(c.name);
        // The dates already carry "%20" for the space. The checks below expect a plain space after
        // the round trip.
        e.date_begin = QStringLiteral("11.12.2026%209:05:07");
        e.date_end = QStringLiteral("11.12.2026%2010:15:00");
        e.area = c.area;
        const QByteArray target = kv::calendar::workQuery(e);
        // An ASSERT inside the loop leaves the whole test, so a bad target ends every later case
        // too.
        ASSERT_TRUE(target.startsWith(QByteArray(kv::wire::kAddWorkPath) + '?')) << c.what;

        // As kvOffice reads it.
        kv::office::FileRecord r;
        // A throwing reader is reported with the query it failed on, and the loop goes on, so one
        // broken case does not hide the rest.
        try {
            r = kv::office::readFileRecord(kv::wire::readWorkQuery(kv::wire::queryOf(target)));
        } catch (const std::exception& ex) {
            ADD_FAILURE() << c.what << ": " << ex.what() << " in " << target.constData();
            continue;
        }
        EXPECT_EQ(r.unit.val, c.val) << c.what;
        EXPECT_EQ(r.unit.num, c.num) << c.what;
        EXPECT_EQ(r.file, e.file) << c.what;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.number, c.n) << c.what;
        EXPECT_EQ(r.k, c.k) << c.what;
        EXPECT_EQ(r.name, e.name) << c.what;
        EXPECT_EQ(r.dateBegin, QStringLiteral("11.12.2026 9:05:07")) << c.what;
        EXPECT_EQ(r.dateEnd, QStringLiteral("11.12.2026 10:15:00")) << c.what;
        EXPECT_EQ(r.areaText, c.area) << c.what;
        EXPECT_DOUBLE_EQ(r.areaM2, c.areaM2) << c.what;
        // The file's own upload is taken under the same name.
        EXPECT_EQ(kv::office::uploadedFileName(e.file.toStdString()), e.file) << c.what;
    }
}

// gps and glonass are how many table entries get filled. fixTime is an ISO UTC text, or null when
// the RMC has no date. Speed and course are nullopt where their RMC fields are empty.
struct ReportCase {
    const char* what;
    QByteArray rmc;
    QString val;
    int gps, glonass; // satellites in the tables
    double lat, lon;  // degrees
    const char* fixTime;
    QString status, mode;
    std::optional<double> speedKmh, courseDeg;
};

TEST(UnitProtocol, KvGpsReportsReadBackAsSent)
{
    // 10.0 knots gives 18.52 km/h (10 × 1.852). A speed of 0.0 stays a known 0, while an empty
    // course or date field reads as unknown.
    const ReportCase cases[] = {
        {"north-east, moving", nmea("GNRMC,090507.00,A,5502.1234,N,03712.5678,E,10.0,45.5,111226,,,R"), "KV", 12, 0,
         55 + 2.1234 / 60, 37 + 12.5678 / 60, "2026-12-11T09:05:07Z", "A", "R", 18.52, 45.5},
        {"south-west, standing, no course", nmea("GPRMC,235959.00,A,3345.0000,S,07030.0000,W,0.0,,010125,,,D"), QStringLiteral("КВ"), 3, 7,
         -(33 + 45.0 / 60), -(70 + 30.0 / 60), "2025-01-01T23:59:59Z", "A", "D", 0.0, std::nullopt},
        {"no speed, no date", nmea("GNRMC,120000.00,A,5500.0000,N,03700.0000,E,,,,,,A"), "0", 0, 0, 55, 37, nullptr, "A", "A",
         std::nullopt, std::nullopt},
    };
    for (const ReportCase& c : cases) {
        kv::gps::NmeaSplitter rmc;
        rmc.append(c.rmc);
        // next() has to accept the line, including its checksum, before the report can take the
        // sentence from the splitter.
        ASSERT_TRUE(rmc.next()) << c.what;
        kv::gps::SatelliteTable gps, glonass;
        // The read-back counts are compared with c.gps and c.glonass, so only the number of filled
        // entries is checked here.
        for (int i = 0; i < c.gps; ++i)
            gps.entries[std::size_t(i)] = {i + 1, 10 + i, 20 * i, 30 + i};
        gps.count = c.gps;
        for (int i = 0; i < c.glonass; ++i)
            glonass.entries[std::size_t(i)] = {65 + i, 40, 100, 35};
        glonass.count = c.glonass;
        kv::gps::PositionReport report;
        report.takeRmc(rmc);
        report.takeGga(gps, glonass);

        // The parts as kvGPS posts them, taken by name as kvOffice takes them.
        std::map<std::string, QByteArray> parts;
        // val goes out as CP1251 bytes, as the unit sends it. The reader must turn them back into
        // the same text, for example "КВ".
        for (const auto& [name, value] : report.fields(kv::toCp1251(c.val), "0042"))
            parts[name.toStdString()] = value;
        kv::office::PositionRecord r;
        try {
            r = kv::office::readRtkReport(parts);
        } catch (const std::exception& ex) {
            ADD_FAILURE() << c.what << ": " << ex.what();
            continue;
        }
        EXPECT_EQ(r.unit.val, c.val) << c.what;
        EXPECT_EQ(r.unit.num, QStringLiteral("0042")) << c.what;
        EXPECT_NEAR(r.lat, c.lat, 1e-12) << c.what;
        EXPECT_NEAR(r.lon, c.lon, 1e-12) << c.what;
        if (c.fixTime) {
            ASSERT_TRUE(r.fixTime) << c.what;
            // The expected time is parsed from the text with its "Z" suffix, so both sides are UTC
            // milliseconds.
            EXPECT_EQ(*r.fixTime, QDateTime::fromString(QString::fromLatin1(c.fixTime), Qt::ISODate).toMSecsSinceEpoch()) << c.what;
        } else {
            EXPECT_FALSE(r.fixTime) << c.what;
        }
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.mode, c.mode) << c.what;
        // Presence is compared first, then the value within 1e-9, because 10 × 1.852 need not be
        // exact in floating point.
        EXPECT_EQ(r.speedKmh.has_value(), c.speedKmh.has_value()) << c.what;
        if (r.speedKmh && c.speedKmh) {
            EXPECT_NEAR(*r.speedKmh, *c.speedKmh, 1e-9) << c.what;
        }
        // Comparing the optionals checks presence and value together. 45.5 is exact in binary, so
        // plain equality is enough.
        EXPECT_EQ(r.courseDeg, c.courseDeg) << c.what;
        EXPECT_EQ(r.gpsSats, c.gps) << c.what;
        EXPECT_EQ(r.glonassSats, c.glonass) << c.what;
        // The record must keep the RMC line byte for byte, including its checksum and CR LF.
        EXPECT_EQ(r.rmc.toLatin1(), c.rmc) << c.what;
    }
}

} // namespace
