// The export on a disk that refuses to write more: the files it stored
// before stay whole, nothing half-written is left or sent, the failure is
// named, and the track and the registry are not touched. A per-file size limit stands in for the
// full disk; it refuses writes the same way, without privileges.
#include "ExportFixture.h"

#include "calendar/export/CalendarExportUi.h"
#include "calendar/export/KmlExport.h"
#include "calendar/ui/TfmCalendar.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using kv::calendar::KmlExport;

namespace {

// Writes that would make any file larger than the limit fail (EFBIG) while
// this lives; the signal that would end the process is ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

class ExportDiskFull : public kv::test::ExportTest {
protected:
    ExportDiskFull()
        : exporter(gauge, [](int) { return 0.0; })
    {
        writeField(1, QStringLiteral("Поле"));
    }
    // Records 0..count-1: spraying on, the middle third measurement 1.
    static QByteArray track(int count)
    {
        QByteArray t = header();
        for (int i = 0; i < count; ++i) {
            const QByteArray d = QByteArray::number(i);
            t += record("5530," + d, "3700," + d, QByteArray::number(500000 + i), QByteArray::number(6152000 + i), "1",
                        i >= count / 3 && i < 2 * count / 3 ? "1" : "0");
        }
        return t;
    }
    QByteArray file(const QString& rel) const { return install.read(rel); }
    QStringList leftovers() const
    {
        QStringList l;
        for (const QString& dir : {QStringLiteral("_base/1"), QStringLiteral("_mail")})
            for (const QString& f : QDir(install.file(dir)).entryList(QDir::Files))
                if (!f.endsWith(QLatin1String(".kml")) && !f.endsWith(QLatin1String(".txt")))
                    l << dir + '/' + f;
        return l;
    }

    KmlExport exporter;
};

TEST_F(ExportDiskFull, ARefusedDocumentStopsTheExportAndKeepsTheOldOne)
{
    install.write(QStringLiteral("_base/1/GBASE.txt"), track(60));
    ASSERT_TRUE(exporter.ExportKml());
    const QByteArray oldLines = file(QStringLiteral("_base/1/lines.kml"));
    const QByteArray oldPolygon = file(QStringLiteral("_base/1/poligon_1.kml"));

    // The field grew; its strips no longer fit on the disk.
    install.write(QStringLiteral("_base/1/GBASE.txt"), track(600));
    const QByteArray trackBefore = file(QStringLiteral("_base/1/GBASE.txt"));
    const QByteArray registryBefore = file(QStringLiteral("_base/base.ini"));
    fake.errors.clear();
    {
        FileSizeLimit full(oldLines.size() * 2);
        EXPECT_FALSE(exporter.ExportKml());
    }

    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("lines.kml"))) << fake.errors[0].toStdString();
    EXPECT_EQ(file(QStringLiteral("_base/1/lines.kml")), oldLines);
    EXPECT_EQ(file(QStringLiteral("_base/1/poligon_1.kml")), oldPolygon);
    EXPECT_EQ(file(QStringLiteral("_base/1/GBASE.txt")), trackBefore);
    EXPECT_EQ(file(QStringLiteral("_base/base.ini")), registryBefore);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // Space again: the export goes through.
    EXPECT_TRUE(exporter.ExportKml());
    EXPECT_GT(file(QStringLiteral("_base/1/lines.kml")).size(), oldLines.size());
}

TEST_F(ExportDiskFull, ACopyThatDoesNotFitStopsTheExportAndNamesIt)
{
    // Driven without spraying: the documents stay small, the track grows.
    auto driven = [](int count) {
        QByteArray t = header();
        for (int i = 0; i < count; ++i)
            t += record("5530," + QByteArray::number(i), "3700," + QByteArray::number(i), QByteArray::number(500000 + i),
                        QByteArray::number(6152000 + i), "0");
        return t;
    };
    install.write(QStringLiteral("_base/1/GBASE.txt"), driven(300));
    ASSERT_TRUE(exporter.ExportKml());
    const qint64 lines = file(QStringLiteral("_base/1/lines.kml")).size();
    const qint64 whole = file(QStringLiteral("_base/1/GBASE.txt")).size();
    ASSERT_LT(lines, whole / 10);
    const QString copy = exporter.files()[0].path;
    const QByteArray copyBefore = file(QStringLiteral("_mail/0_0_1_POLE.txt"));
    ASSERT_FALSE(copyBefore.isEmpty());

    // The field grew; room for the documents, not for the track's copy.
    install.write(QStringLiteral("_base/1/GBASE.txt"), driven(600));
    fake.errors.clear();
    {
        FileSizeLimit full(whole + lines / 2);
        EXPECT_FALSE(exporter.ExportKml());
    }
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0], QStringLiteral("Не удалось записать файл %1: файл больше допустимого размера").arg(copy));
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("Экспорт не выполнен: ") + fake.errors[0]});
    // Nothing of it can be sent: the list is empty, the old copy whole.
    EXPECT_TRUE(exporter.files().empty());
    EXPECT_EQ(file(QStringLiteral("_mail/0_0_1_POLE.txt")), copyBefore);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ExportDiskFull, WhatAKilledExportLeftIsRemovedAtTheNextStart)
{
    // The pid of a process that has ended, and one that runs.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString dead = QStringLiteral(".%1.tmp").arg(gone);
    const QString alive = QStringLiteral(".%1.tmp").arg(::getppid());
    const QStringList left{QStringLiteral("_base/1/lines.kml") + dead, QStringLiteral("_base/1/poligon_2.kml") + dead,
                           QStringLiteral("_mail/0_0_1_POLE.txt") + dead};
    const QStringList kept{QStringLiteral("_base/1/lines.kml") + alive, QStringLiteral("_base/1/POI.ini") + dead,
                           QStringLiteral("_mail/0_0_1_POLE.kml")};
    for (const QString& f : left + kept)
        install.write(f, "half");
    // A copy from before a restart, whose pid now names a process that
    // started after it was written: its writer is gone all the same.
    const QString before = QStringLiteral("_mail/0_0_1_POLE.kml") + alive;
    install.write(before, "half");
    const struct timeval lastYear[2] = {{::time(nullptr) - 365 * 86400, 0}, {::time(nullptr) - 365 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(install.file(before)).constData(), lastYear), 0);

    kv::calendar::TfmCalendar form;
    kv::calendar::CalendarExport exporting(form);
    for (const QString& f : left + QStringList{before})
        EXPECT_FALSE(exists(f)) << f.toStdString();
    // A writer that still runs, another program's file, a finished copy: theirs.
    for (const QString& f : kept)
        EXPECT_TRUE(exists(f)) << f.toStdString();
}

} // namespace
