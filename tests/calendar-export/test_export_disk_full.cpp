// The export on a disk that refuses to write more: the files it stored
// before stay whole, nothing half-written is left or sent, the failure is
// named, and the track and the registry are not touched. A per-file size limit stands in for the
// full disk; it refuses writes the same way, without privileges.
#include "ExportFixture.h"

#include "calendar/export/KmlExport.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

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

} // namespace
