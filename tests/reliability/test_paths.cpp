// Every place where a program builds a path or a file name from the text of
// the installation's files, fed with text that names other folders: the
// identification strings, the current field, the field's name. Nothing may
// be read from, written to or named after a place outside the installation
// folder, and the upload names exactly the files that the export wrote.
#include "calendar/core/FieldInfo.h"
#include "calendar/core/FieldRegistry.h"
#include "calendar/core/PolygonArea.h"
#include "calendar/core/Preview.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "calendar-export/ExportFixture.h"
#include "common/Cp1251.h"
#include "common/FieldFiles.h"
#include "support/HttpRecorder.h"
#include "work/core/FieldWork.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray track()
{
    QFile f(QStringLiteral(KV_TEST_DATA_DIR "/calendar-export/GBASE.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below root with its size, except below skip.
std::map<QString, qint64> filesOutside(const QString& root, const QString& skip)
{
    std::map<QString, qint64> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (!p.startsWith(skip + QLatin1Char('/')))
            out[p] = QFileInfo(p).size();
    }
    return out;
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

bool oneComponent(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

TEST(FieldFiles, CurrentFieldAndNameParts)
{
    const struct {
        const char* current; // nullptr: no key
        int expected;        // -1: no field
    } fields[] = {{nullptr, -1}, {"", -1}, {"  ", -1}, {"3", 3}, {" 12 ", 12}, {"0x10", 16}, {"../../dir", 0}, {"-4", 0}, {"2/..", 0}};
    for (const auto& c : fields) {
        QByteArray ini = "[Fields]\r\nCount=5\r\n";
        if (c.current)
            ini += "Current=" + QByteArray(c.current) + "\r\n";
        const auto n = kv::currentFieldNumber(kv::IniDocument::parse(ini));
        EXPECT_EQ(n.value_or(-1), c.expected) << (c.current ? c.current : "(none)");
    }
    const std::pair<const char*, const char*> names[] = {
        {"KV", "KV"}, {"0042", "0042"}, {"../../../X", ".._.._.._X"}, {"..\\..\\Y", ".._.._Y"}, {"..", "__"}, {".", "_"},
        {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"}, {"tab\there", "tab_here"}, {"Ферма 7", "Ферма 7"}};
    for (const auto& [in, out] : names)
        EXPECT_EQ(kv::fileNamePart(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

class PathsFromText : public ::testing::Test {
protected:
    PathsFromText()
        : install(root.path() + QStringLiteral("/a/b/c/inst"))
    {
        QDir().mkpath(install);
        old_ = QDir::currentPath();
        QDir::setCurrent(install);
    }
    ~PathsFromText() override { QDir::setCurrent(old_); }

    void settings(const QString& val, const QString& num, const QByteArray& url)
    {
        put(install + QStringLiteral("/Settings.ini"),
            kv::toCp1251(QStringLiteral("[Server]\r\nUrl=%1\r\n[Install]\r\nVal=%2\r\nNum=%3\r\n").arg(QString::fromLatin1(url), val, num)));
    }
    void registry(const QString& current, const QString& name)
    {
        put(install + QStringLiteral("/_base/base.ini"),
            kv::toCp1251(QStringLiteral("[Fields]\r\nCount=2\r\nCurrent=%1\r\n[0]\r\nName=%2\r\nDate=11.12.2026\r\nTime=9:05:07\r\n"
                                        "Visible=true\r\n[1]\r\nName=%2\r\nDate=11.12.2026\r\nTime=9:05:07\r\nVisible=true\r\n")
                             .arg(current, name)));
    }

    QTemporaryDir root;
    QString install;
    kv::test::FakePlatform fake;
    kv::test::RecordingGauge gauge;

private:
    QString old_;
};

TEST_F(PathsFromText, NothingLeavesTheInstallationFolder)
{
    kv::test::HttpRecorder server(install + QStringLiteral("/requests.jsonl")); // inside: the walk skips it
    ASSERT_GT(server.port(), 0);
    fake.realCopies = true;
    put(install + QStringLiteral("/_base/0/GBASE.txt"), track());
    put(install + QStringLiteral("/_base/1/GBASE.txt"), track());
    // Where the raw text of Current=../../dir would lead: a track to be
    // exported from, a folder to write documents into.
    put(install + QStringLiteral("/../dir/GBASE.txt"), track());

    const struct {
        const char* val;
        const char* num;
        const char* current;
        const char* name;
        int field; // the field that must be exported
    } cases[] = {
        {"../../../X", "0042", "1", "ПОЛЕ 1", 1},
        {"KV", "..\\..\\Y", "1", "ПОЛЕ 1", 1},
        {"/tmp/Z", "a:b", "1", "../ПОЛЕ/..", 1},
        {"KV", "0042", "../../dir", "ПОЛЕ 1", 0},
        {"KV", "0042", "1/../../../../dir", "ПОЛЕ 1", 0},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("Val=%1 Num=%2 Current=%3").arg(c.val, c.num, c.current).toStdString());
        QDir(install + QStringLiteral("/_mail")).removeRecursively();
        const auto before = filesOutside(root.path(), install);
        const std::size_t requestsBefore = server.requests().size();
        settings(QString::fromUtf8(c.val), QString::fromUtf8(c.num), server.baseUrl());
        registry(QString::fromUtf8(c.current), QString::fromUtf8(c.name));

        // The calendar: export, upload, the information screen, a
        // measurement's area, the preview's check, a rename.
        kv::calendar::KmlExport exporter(gauge, [](int) { return 0.0; });
        ASSERT_TRUE(exporter.ExportKml()) << (fake.errors.empty() ? "" : fake.errors.back().toStdString());
        EXPECT_TRUE(QFileInfo::exists(install + QStringLiteral("/_base/%1/lines.kml").arg(c.field)));
        kv::calendar::TrackUpload upload(gauge, [] {});
        EXPECT_TRUE(upload.bHTTPClick(exporter.files()));
        kv::calendar::readFieldInfo([](int) { return 0.0; }, [](const QString&) {});
        kv::calendar::PolygonArea(1);
        kv::calendar::StartPreview();
        kv::calendar::FieldRegistry().renameCurrent(QStringLiteral("Новое %1").arg(++k));
        // The field-work program's start on the same registry.
        {
            kv::work::WorkUi ui;
            kv::work::FieldWork work(ui, install);
            work.CreateWorkForm();
            work.LoadSaves();
            EXPECT_EQ(QDir(work.state.FieldDir).canonicalPath(), QDir(install + QStringLiteral("/_base/%1").arg(c.field)).canonicalPath());
        }

        // Nothing outside the installation was written, made or changed.
        EXPECT_EQ(filesOutside(root.path(), install), before);

        // _mail holds the copies under one-component names, and the upload
        // named exactly those names, with val and num as in the names.
        const QStringList mailed = QDir(install + QStringLiteral("/_mail")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        EXPECT_GE(mailed.size(), 2); // the track and the strips, and a document per measurement
        const auto requests = server.requests();
        QStringList named;
        for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
            if (!requests[i].target.startsWith("/trek_addWork.php?"))
                continue;
            const QUrlQuery q(QString::fromUtf8(requests[i].target.mid(int(sizeof("/trek_addWork.php?") - 1))));
            const QString file = q.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
            EXPECT_TRUE(oneComponent(file)) << file.toStdString();
            EXPECT_TRUE(file.startsWith(q.queryItemValue(QStringLiteral("val"), QUrl::FullyDecoded) + QLatin1Char('_')
                                        + q.queryItemValue(QStringLiteral("num"), QUrl::FullyDecoded) + QLatin1Char('_')
                                        + QString::number(c.field) + QLatin1Char('_')))
                << file.toStdString();
            named << file;
        }
        named.sort();
        EXPECT_EQ(named, mailed);
        for (const QString& f : mailed)
            EXPECT_TRUE(oneComponent(f)) << f.toStdString();
    }
    // The trap's folder never got a document.
    EXPECT_EQ(QDir(install + QStringLiteral("/../dir")).entryList(QDir::Files), QStringList{QStringLiteral("GBASE.txt")});
}
