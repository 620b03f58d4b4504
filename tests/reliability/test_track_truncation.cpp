// A power cut while a record is appended leaves the track file cut anywhere
// inside its last record. Every reader of the file, fed every such cut,
// keeps all the complete records as they were and at most loses the one
// being written; and the field-work program, going on recording after the
// cut, loses nothing more than that record.
#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "common/IniFile.h"
#include "support/FakePlatform.h"
#include "support/QuietGauge.h"
#include "support/TempDir.h"
#include "work/core/TrackFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <vector>

using namespace kv::work;

namespace {

constexpr int kRecords = 6;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The parameter table of fix i: a sprayer driving north-east, spraying,
// inside area measurement 1.
ViewTable fixTable(int i)
{
    ViewTable v;
    v.BuildViewTable(kv::IniDocument(), false);
    v[view::SPEED].Value = 12.38;
    v[view::PATH].Value = 10.0 * i;
    v[view::AREA].Value = 0.018 * i;
    v[view::LAT].Value = 5530.1234 + i * 0.0011;
    v[view::LONG].Value = 3859.8 + i * 0.0013;
    v[view::HEIGHT].Value = 152.4;
    v[view::UTM_X].Value = 499789.358 + 7.5 * i;
    v[view::UTM_Y].Value = 6153123.525 + 7.25 * i * (i % 2 ? 1 : -1);
    v[view::AZIMUT].Value = 50;
    v[view::FREQ].Value = 10;
    v[view::DATE].Text = QStringLiteral("111226");
    v[view::TIME].Text = QStringLiteral("0905%1,00").arg(10 + i);
    v[view::QUALITY].Value = 4;
    v[view::WIDTH].Value = 18;
    v[view::FILL].Value = 1;
    v[view::SQUARE].Value = 1;
    v[view::PDOP].Text = QStringLiteral("0,9");
    return v;
}

// A track file of kRecords records written by the field-work program.
QByteArray writtenTrack(const QString& path)
{
    QFile::remove(path);
    TrackWriter writer;
    writer.setPath(path);
    for (int i = 0; i < kRecords; ++i)
        EXPECT_TRUE(writer.WriteTrackLine(fixTable(i)));
    return readAll(path);
}

// Every cut of the last record: from just before its "$" to one byte short
// of the whole file.
std::vector<qsizetype> cutsOfLastRecord(const QByteArray& file)
{
    const qsizetype lastStart = file.lastIndexOf("\n$") + 1;
    std::vector<qsizetype> cuts;
    for (qsizetype n = lastStart; n < file.size(); ++n)
        cuts.push_back(n);
    return cuts;
}

class TrackTruncation : public ::testing::Test {
protected:
    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
};

} // namespace

TEST_F(TrackTruncation, FieldWorkReaderKeepsEveryCompleteRecordAtEveryCut)
{
    const QString path = install.file(QStringLiteral("GBASE.txt"));
    const QByteArray whole = writtenTrack(path);
    TrackStore full;
    ASSERT_EQ(ReadTrack(path, 1.0, 0, full).records, std::size_t(kRecords));

    for (const qsizetype cut : cutsOfLastRecord(whole)) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << whole.size());
        writeAll(path, whole.left(cut));
        TrackStore track;
        const TrackReadResult r = ReadTrack(path, 1.0, 0, track);
        ASSERT_TRUE(r.fileFound);
        ASSERT_GE(r.records, std::size_t(kRecords - 1));
        ASSERT_LE(r.records, std::size_t(kRecords));
        // A record kept from a cut file is the whole record, never a part
        // of one read as numbers.
        for (std::size_t i = 0; i < r.records; ++i) {
            EXPECT_EQ(track[i].X, full[i].X) << i;
            EXPECT_EQ(track[i].Y, full[i].Y) << i;
            EXPECT_EQ(track[i].Time, full[i].Time) << i;
            EXPECT_EQ(track[i].LeftX, full[i].LeftX) << i;
        }
    }
}

TEST_F(TrackTruncation, RecordingAfterACutLosesOnlyTheCutRecord)
{
    const QString path = install.file(QStringLiteral("GBASE.txt"));
    const QByteArray whole = writtenTrack(path);
    // Every cut of the last record, and an empty file or a cut header (a
    // disk that filled up at the field's first record).
    std::vector<qsizetype> cuts = cutsOfLastRecord(whole);
    cuts.insert(cuts.begin(), {0, 1, 20, whole.indexOf('\n')});
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << whole.size());
        writeAll(path, whole.left(cut));
        const std::size_t complete = std::size_t(whole.left(cut).count("*00\r\n"));
        TrackWriter writer;
        writer.setPath(path);
        ASSERT_TRUE(writer.WriteTrackLine(fixTable(kRecords)));
        ASSERT_TRUE(writer.WriteTrackLine(fixTable(kRecords + 1)));

        TrackStore track;
        const TrackReadResult r = ReadTrack(path, 1.0, 0, track);
        // The complete records before the cut, at most the cut one, and
        // both new ones.
        ASSERT_GE(r.records, complete + 2);
        ASSERT_LE(r.records, complete + 3);
        ASSERT_LE(r.skipped, std::size_t(1));
        EXPECT_DOUBLE_EQ(track[r.records - 1].X, fixTable(kRecords + 1)[view::UTM_X].Value);
        EXPECT_DOUBLE_EQ(track[r.records - 2].X, fixTable(kRecords)[view::UTM_X].Value);
    }
}

TEST_F(TrackTruncation, CalendarReadersKeepEveryCompleteRecordAtEveryCut)
{
    platform.realCopies = true;
    install.write(QStringLiteral("_base/base.ini"), "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=F\r\nDate=11.12.2026\r\n"
                                                    "Time=9:05:07\r\nSquares=1\r\nVisible=true\r\n");
    QDir().mkpath(install.file(QStringLiteral("_base/0")));
    const QString path = install.file(QStringLiteral("_base/0/GBASE.txt"));
    const QByteArray whole = writtenTrack(path);
    const std::vector<kv::calendar::MetrePoint> corners = kv::calendar::readMeasurement(path, 1);
    ASSERT_EQ(corners.size(), std::size_t(kRecords));

    for (const qsizetype cut : cutsOfLastRecord(whole)) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << whole.size());
        writeAll(path, whole.left(cut));
        const std::vector<kv::calendar::MetrePoint> got = kv::calendar::readMeasurement(path, 1);
        ASSERT_GE(got.size(), std::size_t(kRecords - 1));
        ASSERT_LE(got.size(), std::size_t(kRecords));
        // The calendar's points are the field-work program's: a record cut
        // only in its closing "*00" is one for both.
        TrackStore track;
        EXPECT_EQ(got.size(), ReadTrack(path, 1.0, 0, track).records);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, corners[i].x) << i;
            EXPECT_EQ(got[i].y, corners[i].y) << i;
        }

        platform.errors.clear();
        kv::test::QuietGauge gauge;
        kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
        EXPECT_TRUE(exporter.ExportKml());
        EXPECT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
        EXPECT_EQ(exporter.maxSquare(), 1);
        // The strips hold the complete records' points, the cut one at most.
        const QByteArray kml = readAll(install.file(QStringLiteral("_base/0/lines.kml")));
        EXPECT_FALSE(kml.isEmpty());
    }
}
