// What a power cut may take from kvWork's field, seen from the syncs and
// renames it makes. The data that a sync has flushed and the renames a
// folder sync has made durable are what the card holds after a cut; so:
//   - every record is synced about a second after it is written (1.4 s at
//     most), also when the vehicle stops and no record follows;
//   - no save of the registry counts (SIZE) a record that was not synced
//     before it, so after a cut the registry never counts more than the
//     track holds;
//   - a new track file and every folder made for the field are named
//     durably (their folder synced) before the registry counts a record;
//   - records an earlier run left unsynced are synced at the next start.
// The calls are the real ones; this program only watches them on their way
// to the C library. The loop-device test (power_cut.py) cuts the power on
// a real file system.
#include "support/FakePlatform.h"
#include "support/TempDir.h"
#include "work/core/FieldWork.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Event {
    enum Kind { DataSync, FileSync, FolderSync, Rename } kind;
    std::string path;    // the synced file or folder; the rename's target
    long long size = 0;  // a synced file's size
    std::string content; // what a rename puts in place
};

std::vector<Event>* gEvents = nullptr;

std::string fdPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char out[4096];
    const ssize_t n = ::readlink(link, out, sizeof out - 1);
    return n > 0 ? std::string(out, std::size_t(n)) : std::string();
}

template <typename Fn>
Fn real(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    const int r = next(fd);
    if (gEvents && r == 0) {
        struct stat st {};
        ::fstat(fd, &st);
        gEvents->push_back({Event::DataSync, fdPath(fd), (long long)st.st_size, {}});
    }
    return r;
}

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    const int r = next(fd);
    if (gEvents && r == 0) {
        struct stat st {};
        ::fstat(fd, &st);
        gEvents->push_back({S_ISDIR(st.st_mode) ? Event::FolderSync : Event::FileSync, fdPath(fd), (long long)st.st_size, {}});
    }
    return r;
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    std::string content;
    if (gEvents) {
        QFile f(QString::fromLocal8Bit(from));
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll().toStdString();
    }
    const int r = next(from, to);
    if (gEvents && r == 0)
        gEvents->push_back({Event::Rename, to, 0, content});
    return r;
}

using namespace kv::work;

namespace {

constexpr double kMinPerMetreNorth = 60.0 / 111360.0;

class DurableTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nWidth=18\r\n");
        gEvents = &events;
        start();
    }
    void TearDown() override { gEvents = nullptr; }

    void start()
    {
        work = std::make_unique<FieldWork>(ui, install.path());
        work->CreateWorkForm();
        work->LoadSaves();
        work->ReadGnssSettings();
        work->PrepareInterface();
        work->LoadTrack();
    }

    // One fix of a drive north at 12 km/h (10 a second), then the reader's
    // ticks until the next one: 100 ms on the clock.
    void fix(double kmh)
    {
        ViewTable& v = work->aView;
        v[view::LAT].Value = 5530.0 + north * kMinPerMetreNorth;
        v[view::LONG].Value = 3900.0;
        v[view::SPEED].Value = kmh;
        v[view::QUALITY].Value = 1;
        v[view::DATE].Text = QStringLiteral("111226");
        v[view::TIME].Text = QStringLiteral("09%1%2,%3")
                                 .arg(n / 600 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(n / 10 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(n % 10 * 10, 2, 10, QLatin1Char('0'));
        ++n;
        if (kmh > 3)
            north += kmh / 3.6 / 10;
        work->pipeline.ProcessFix(true);
        if (kmh > 3)
            written.push_back({platform.ticks, recordsInFile()});
        for (int tick = 0; tick < 10; ++tick) {
            platform.advance(10);
            work->reader.PollWith(QByteArrayView());
            checkDue();
        }
    }

    QString trackPath() const { return work->trackPath(); }
    std::string trackKey() const { return QFileInfo(trackPath()).canonicalFilePath().toStdString(); }

    int recordsIn(const QByteArray& bytes) const { return int(bytes.count("*00\r\n")); }
    int recordsInFile() const
    {
        QFile f(trackPath());
        return f.open(QIODevice::ReadOnly) ? recordsIn(f.readAll()) : 0;
    }
    // Records that the track's last sync put on the disk.
    int syncedRecords() const
    {
        long long size = -1;
        for (const Event& e : events)
            if (e.kind == Event::DataSync && e.path == trackKey())
                size = e.size;
        QFile f(trackPath());
        return size < 0 || !f.open(QIODevice::ReadOnly) ? 0 : recordsIn(f.read(size));
    }
    // Every record written 1.4 s ago or earlier is synced by now (a second,
    // or a little more when the records stop or come slowly).
    void checkDue()
    {
        int due = 0;
        for (const auto& [at, records] : written)
            if (at <= platform.ticks - 1400)
                due = records;
        ASSERT_GE(syncedRecords(), due) << "at " << platform.ticks << " ms";
    }

    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    WorkUi ui;
    std::unique_ptr<FieldWork> work;
    std::vector<Event> events;
    std::vector<std::pair<qint64, int>> written; // clock, records in the file after each recorded fix
    double north = 0;
    int n = 0;
};

int sizeIn(const std::string& registry)
{
    const std::size_t at = registry.find("SIZE=");
    return at == std::string::npos ? -1 : std::atoi(registry.c_str() + at + 5);
}

} // namespace

TEST_F(DurableTrack, TheRegistryNeverCountsARecordBeforeItIsSynced)
{
    for (int i = 0; i < 45; ++i)
        fix(12);
    for (int i = 0; i < 20; ++i)
        fix(0); // standing: nothing written, the last records still go to the disk
    ASSERT_EQ(recordsInFile(), 45);
    EXPECT_EQ(syncedRecords(), 45);

    // Replay the calls in order: what a cut after any of them would leave.
    const std::string track = trackKey();
    const std::string base = QFileInfo(install.path() + QStringLiteral("/_base")).canonicalFilePath().toStdString();
    const std::string field = base + "/0";
    const std::string registry = base + "/base.ini";
    QFile f(trackPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    int synced = 0;
    bool trackNamed = false;
    int savesWithSize = 0;
    std::vector<std::string> folders;
    for (const Event& e : events) {
        if (e.kind == Event::DataSync && e.path == track)
            synced = recordsIn(bytes.left(qsizetype(e.size)));
        if (e.kind == Event::FolderSync) {
            folders.push_back(e.path);
            if (e.path == field && synced > 0)
                trackNamed = true;
        }
        if (e.kind == Event::Rename && e.path == registry && sizeIn(e.content) >= 0) {
            ++savesWithSize;
            const int size = sizeIn(e.content);
            ASSERT_LE(size, synced) << "save " << savesWithSize << " counts records a cut could take";
            if (size > 0) {
                ASSERT_TRUE(trackNamed) << "the track's name in its folder was not durable when the registry counted it";
            }
        }
    }
    EXPECT_GT(savesWithSize, 40);
    // The fresh installation's folders and the registry's renames are durable.
    const std::string installDir = QFileInfo(install.path()).canonicalFilePath().toStdString();
    for (const std::string& folder : {installDir, base, field})
        EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end()) << folder << " never synced";

    // Standing, SIZE caught up with the records once they were synced.
    EXPECT_EQ(kv::IniFile(work->registry.path()).readInteger(u"0", u"SIZE", -1), 45);
    // About one sync a second while recording, not one per record.
    int trackSyncs = 0;
    for (const Event& e : events)
        trackSyncs += e.kind == Event::DataSync && e.path == track;
    EXPECT_LE(trackSyncs, 8);
}

TEST_F(DurableTrack, RecordsAKilledRunLeftUnsyncedAreSyncedAtTheNextStart)
{
    for (int i = 0; i < 15; ++i)
        fix(12); // the last few are not synced yet: the program is killed here
    const int left = recordsInFile();
    ASSERT_LT(syncedRecords(), left);

    work.reset();
    events.clear();
    written.clear();
    start();
    EXPECT_EQ(syncedRecords(), left);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, Event::DataSync) << "synced before anything else is written";

    // The first point of this run writes SIZE: it counts the records of both runs.
    fix(12);
    for (int i = 0; i < 10; ++i)
        fix(0);
    EXPECT_EQ(work->state.TrackCount, left + 1);
    EXPECT_EQ(kv::IniFile(work->registry.path()).readInteger(u"0", u"SIZE", -1), left + 1);
}

TEST_F(DurableTrack, TheCloseSyncsTheLastRecordsAndCountsThem)
{
    for (int i = 0; i < 14; ++i)
        fix(12);
    ASSERT_LT(kv::IniFile(work->registry.path()).readInteger(u"0", u"SIZE", -1), 14);
    work->CloseWorkForm();
    EXPECT_EQ(syncedRecords(), 14);
    const kv::IniDocument reg = kv::IniFile(work->registry.path()).load();
    EXPECT_EQ(reg.readInteger(u"0", u"SIZE", -1), 14);
    EXPECT_EQ(reg.readInteger(u"0", u"Spray", -1), 0);
}
