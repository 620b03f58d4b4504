// The export on a card filled to its last kilobytes: a 2 MB tmpfs of its
// own (tests/support/in_mount_namespace.sh gives the mount), filled to one
// level of free space after another, from none to enough. At every level
// the calendar's key E (export, then upload) and kvSync's sending of the
// field either send every file of the export, whole, and stamp the field,
// or stamp nothing, say why and leave no temporary file behind; and once
// there is room again the next export sends the field.
#include "ExportFixture.h"
#include "support/HttpRecorder.h"

#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "sync/core/FieldSender.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using kv::test::HttpRecorder;
using kv::test::RecordedRequest;

namespace {

constexpr qint64 kDisk = 2 * 1024 * 1024;
constexpr qint64 kStep = 4096; // the tmpfs gives out pages

// The file part of a recorded upload: its name and its bytes.
std::pair<QString, QByteArray> filePart(const RecordedRequest& r)
{
    const QByteArray marker = "filename=\"";
    const qsizetype at = r.body.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype end = r.body.indexOf('"', at + marker.size());
    const qsizetype data = r.body.indexOf("\r\n\r\n", end) + 4;
    const qsizetype stop = r.body.lastIndexOf("\r\n--");
    return {QString::fromUtf8(r.body.mid(at + marker.size(), end - at - marker.size())), r.body.mid(data, stop - data)};
}

// "name (bytes)" for each file, to say in a failure what went.
std::string describe(const std::map<QString, QByteArray>& files)
{
    std::string out;
    for (const auto& [name, bytes] : files)
        out += (out.empty() ? "" : ", ") + name.toStdString() + " (" + std::to_string(bytes.size()) + " bytes)";
    return out.empty() ? "nothing" : out;
}

class ExportFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        disk_ = top_.path() + QStringLiteral("/disk");
        QDir().mkpath(disk_);
        if (::mount("tmpfs", QFile::encodeName(disk_).constData(), "tmpfs", 0, "size=2m") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (run through tests/support/in_mount_namespace.sh)";
        mounted_ = true;
        unit_ = disk_ + QStringLiteral("/unit");
        QDir().mkpath(unit_);
        old_ = QDir::currentPath();
        QDir::setCurrent(unit_);
    }
    void TearDown() override
    {
        if (!mounted_)
            return;
        QDir::setCurrent(old_);
        ::umount2(QFile::encodeName(disk_).constData(), MNT_DETACH);
    }

    QString file(const QString& rel) const { return unit_ + QLatin1Char('/') + rel; }
    void write(const QString& rel, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(file(rel)).absolutePath());
        QFile f(file(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const QString& rel) const
    {
        QFile f(file(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString sync() const
    {
        return kv::IniDocument::parse(read(QStringLiteral("_base/base.ini"))).readString(u"1", u"Sync", QString());
    }

    // The field before any export: never sent, no documents, no copies.
    void freshField(bool keepDocuments)
    {
        QFile::remove(file(QStringLiteral("logFile.txt")));
        write(QStringLiteral("_base/base.ini"),
              kv::toCp1251(QStringLiteral("[Fields]\r\nCount=2\r\nCurrent=1\r\n[1]\r\nName=ПОЛЕ 1\r\nDate=11.12.2026\r\nTime=9:05:07\r\n"
                                          "EndDate=11.12.2026\r\nEndTime=10:15:00\r\nPloshad=0,5\r\nVisible=true\r\nSync=\r\nZone=39\r\n")));
        if (keepDocuments)
            return;
        for (const QString& dir : {QStringLiteral("_mail"), QStringLiteral("_base/1")})
            for (const QString& f : QDir(file(dir)).entryList(QDir::Files))
                if (f != QLatin1String("GBASE.txt"))
                    QFile::remove(file(dir + QLatin1Char('/') + f));
    }

    qint64 freeBytes() const
    {
        struct statvfs s {};
        ::statvfs(QFile::encodeName(disk_).constData(), &s);
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }
    // Fills the disk until `free` bytes are left.
    void leaveFree(qint64 free)
    {
        const QByteArray path = QFile::encodeName(disk_ + QStringLiteral("/filler"));
        ::unlink(path.constData());
        const qint64 fill = freeBytes() - free;
        if (fill <= 0)
            return;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, off_t(fill)), 0);
        ::close(fd);
    }

    QStringList leftovers() const
    {
        QStringList l;
        for (const QString& dir : {QStringLiteral("_mail"), QStringLiteral("_base/1"), QStringLiteral("_base")})
            for (const QString& f : QDir(file(dir)).entryList(QDir::Files))
                if (f.endsWith(QLatin1String(".tmp")))
                    l << dir + QLatin1Char('/') + f;
        return l;
    }

    // The track: a sprayed field with one boundary measurement.
    static QByteArray track()
    {
        QByteArray t = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                       "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
        for (int i = 0; i < 400; ++i) {
            const QByteArray d = QByteArray::number(i);
            t += "$GBASE;V4;12,3;10,4;0,1;5530," + d + ";3700," + d + ";150;" + QByteArray::number(373000 + i) + ";"
                + QByteArray::number(6152000 + i) + ";0;10;111226;091507,00;4;18;" + (i % 50 < 45 ? "1" : "0") + ";0;"
                + (i >= 100 && i < 230 ? "1" : "0") + ";0,9;*00\r\n";
        }
        return t;
    }

    // One export of the field through the calendar's classes (key E) or
    // through kvSync's sender: whether it went, and whether a failure was
    // told (the calendar's box, kvSync's red row).
    struct Outcome {
        bool sent = false;
        bool told = false;
    };
    Outcome exportAndSend(kv::test::FakePlatform& fake, kv::test::RecordingGauge& gauge, bool bySync)
    {
        fake.errors.clear();
        if (bySync) {
            kv::sync::FieldSender sender(gauge);
            const kv::sync::SendResult r = sender.send(1);
            return {r.outcome == kv::sync::SendResult::Sent, r.outcome == kv::sync::SendResult::Failed && !r.message.isEmpty()};
        }
        kv::calendar::KmlExport exporter(gauge, [](int) { return 1234.0; });
        kv::calendar::TrackUpload upload(gauge, [] {});
        const bool sent = exporter.ExportKml() && upload.bHTTPClick(exporter.files());
        return {sent, !fake.errors.empty()};
    }

    QTemporaryDir top_;
    QString disk_;
    QString unit_;
    QString old_;
    bool mounted_ = false;
};

TEST_F(ExportFullDisk, EveryExportSendsEveryFileOrStampsNothing)
{
    kv::test::FakePlatform fake;
    fake.realCopies = true;
    kv::test::RecordingGauge gauge;
    HttpRecorder server(top_.path() + QStringLiteral("/http.jsonl"));
    ASSERT_GT(server.port(), 0);
    write(QStringLiteral("Settings.ini"), "[Server]\r\nUrl=" + server.baseUrl() + "\r\n[Install]\r\nVal=KV\r\nNum=0042\r\n");
    write(QStringLiteral("_base/1/GBASE.txt"), track());

    // With room: what every file of the export holds.
    freshField(false);
    ASSERT_TRUE(exportAndSend(fake, gauge, false).sent) << (fake.errors.empty() ? "" : fake.errors[0].toStdString());
    std::map<QString, QByteArray> expected;
    for (const auto& r : server.requests())
        if (r.method == "POST")
            expected.insert(filePart(r));
    ASSERT_EQ(expected.size(), 3u); // the track, the strips, measurement 1
    qint64 exportBytes = 0;
    for (const auto& [name, bytes] : expected)
        exportBytes += bytes.size();

    // From a full disk to one with room for the export twice over.
    int stamped = 0, refused = 0;
    for (const bool bySync : {false, true}) {
        for (const bool keepDocuments : {false, true}) {
            for (qint64 free = 0; free <= 2 * exportBytes + 8 * kStep; free += kStep) {
                const std::string level = (bySync ? "kvSync, " : "key E, ") + std::string(keepDocuments ? "old documents, " : "")
                    + std::to_string(free / 1024) + " KB free";
                freshField(keepDocuments);
                leaveFree(free);
                const std::size_t before = server.requests().size();

                const Outcome outcome = exportAndSend(fake, gauge, bySync);
                const auto requests = server.requests();
                const QString stamp = sync();
                EXPECT_EQ(outcome.sent, !stamp.isEmpty()) << level;
                if (!stamp.isEmpty()) {
                    ++stamped;
                    // Stamped: every file went, whole, each with its record.
                    std::map<QString, QByteArray> got;
                    std::size_t records = 0;
                    for (std::size_t i = before; i < requests.size(); ++i) {
                        if (requests[i].method == "POST")
                            got.insert(filePart(requests[i]));
                        else
                            ++records;
                    }
                    EXPECT_TRUE(got == expected) << level << ": stamped, having sent " << describe(got) << " of " << describe(expected);
                    EXPECT_EQ(records, expected.size()) << level;
                } else {
                    ++refused;
                    // Not stamped: the operator was told why.
                    EXPECT_TRUE(outcome.told) << level;
                }
                // Either way every copy in _mail is whole, and nothing
                // temporary stays.
                for (const QString& f : QDir(file(QStringLiteral("_mail"))).entryList(QDir::Files)) {
                    if (!f.endsWith(QLatin1String(".tmp"))) {
                        EXPECT_EQ(read(QStringLiteral("_mail/") + f), expected[f]) << level << ": " << f.toStdString();
                    }
                }
                EXPECT_TRUE(leftovers().isEmpty()) << level << ": " << leftovers().join(' ').toStdString();
                leaveFree(kDisk); // empty the filler again
            }
        }
    }
    EXPECT_GT(stamped, 0);
    EXPECT_GT(refused, 0);
    std::printf("%d exports went and were stamped, %d stopped and stamped nothing (an export: %lld bytes)\n", stamped, refused,
                static_cast<long long>(exportBytes));

    // Room again: the next export sends the field that a full disk stopped.
    freshField(false);
    leaveFree(0);
    EXPECT_FALSE(exportAndSend(fake, gauge, false).sent);
    EXPECT_TRUE(sync().isEmpty());
    leaveFree(kDisk);
    EXPECT_TRUE(exportAndSend(fake, gauge, false).sent);
    EXPECT_FALSE(sync().isEmpty());
}

} // namespace
