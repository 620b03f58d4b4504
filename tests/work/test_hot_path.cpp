// The per-fix path allocates nothing: cutting the sentence, storing its
// fields, projecting, writing the track record and building the stored
// point. (The registry update per stored point is a whole-file INI rewrite
// and allocates by nature; it is not part of this.)
#include "NmeaText.h"
#include "WorkFixture.h"

#include <atomic>
#include <cstddef>

// Every allocation of the process, Qt's included, goes through malloc.
namespace {
std::atomic<long> g_allocations{0};
}

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t n)
{
    ++g_allocations;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size)
{
    ++g_allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n)
{
    ++g_allocations;
    return __libc_realloc(p, n);
}
}

using namespace kv::work;
using namespace kv::work::test;

namespace {

// A screen that records nothing (recording would allocate).
class HotPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        install.write("Settings.ini", "[Settings]\r\nWidth=18\r\n");
        work = std::make_unique<FieldWork>(quiet, install.path());
        work->CreateWorkForm();
        work->LoadSaves();
        work->PrepareInterface();
        work->LoadTrack();
    }
    FieldWork& w() { return *work; }
    TView& v(int i) { return work->aView[i]; }

    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    WorkUi quiet;
    std::unique_ptr<FieldWork> work;
};

} // namespace

TEST(AllocationCounter, SeesQtAllocations)
{
    const long before = g_allocations;
    QString s(100, QLatin1Char('x'));
    EXPECT_GT(g_allocations - before, 0);
}

TEST_F(HotPath, AStandingFixFromTheBufferAllocatesNothing)
{
    std::vector<QByteArray> sentences;
    for (int i = 0; i < 40; ++i)
        sentences.push_back(rmc(QByteArray("1200" + QByteArray::number(10 + i) + ".00").constData(), "A",
                                QByteArray("5530." + QByteArray::number(1000 + i)).constData(), "03736.0000", "1.0",
                                "111226"));
    // Warm up: the texts of aView get their room, the zone meridian is chosen.
    for (int i = 0; i < 20; ++i)
        w().reader.PollWith(sentences[std::size_t(i)]);
    ASSERT_GT(w().state.FixCount, 10); // past the tenth-fix redraw
    const long before = g_allocations;
    for (int i = 20; i < 40; ++i)
        w().reader.PollWith(sentences[std::size_t(i)]);
    EXPECT_EQ(g_allocations - before, 0);
    EXPECT_GT(v(view::UTM_Y).Value, 6150000);
}

TEST_F(HotPath, WritingTheRecordAndBuildingThePointAllocateNothing)
{
    v(view::SPEED).Value = 12.38;
    v(view::UTM_X).Value = 499789.358;
    v(view::UTM_Y).Value = 6153123.525;
    v(view::FILL).Value = 1;
    v(view::DATE).Text = QStringLiteral("111226");
    v(view::TIME).Text = QStringLiteral("120000,00");
    v(view::PDOP).Text = QStringLiteral("0,9");
    ASSERT_TRUE(w().trackWriter.WriteTrackLine(w().aView)); // creates the file
    TGBASE p;
    const long before = g_allocations;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(w().trackWriter.WriteTrackLine(w().aView));
        ASSERT_TRUE(w().recorder.buildPoint(p));
    }
    EXPECT_EQ(g_allocations - before, 0);
}
