// The pieces of the web side that need no server: thinning a line for the
// zoom shown, the field drawings kept and made in the background, and the
// limit on password guessing with its window.
#include "office/auth/LoginLimiter.h"
#include "office/drawings/FieldDrawings.h"
#include "office/drawings/Simplify.h"
#include "office/store/OfficeStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using kv::office::LonLat;

namespace {

constexpr double kMetreLat = 1.0 / 111195.0; // degrees of latitude in a metre (mean sphere)

// A point x metres east and y north of 55.5 N 37 E.
LonLat at(double x, double y)
{
    return {37.0 + x * kMetreLat / std::cos(55.5 * 3.14159265358979323846 / 180), 55.5 + y * kMetreLat};
}

// Largest distance, metres, of a dropped point from the kept line.
double worstError(const std::vector<LonLat>& line, const std::vector<std::size_t>& kept)
{
    double worst = 0;
    for (std::size_t s = 0; s + 1 < kept.size(); ++s) {
        const LonLat a = line[kept[s]], b = line[kept[s + 1]];
        for (std::size_t i = kept[s] + 1; i < kept[s + 1]; ++i) {
            // In metres, locally.
            const double c = std::cos(55.5 * 3.14159265358979323846 / 180) / kMetreLat;
            const double ax = a.lon * c, ay = a.lat / kMetreLat, bx = b.lon * c, by = b.lat / kMetreLat;
            const double px = line[i].lon * c, py = line[i].lat / kMetreLat;
            const double dx = bx - ax, dy = by - ay;
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            worst = std::max(worst, std::hypot(ax + t * dx - px, ay + t * dy - py));
        }
    }
    return worst;
}

TEST(OfficeDrawing, ThinningKeepsTheShapeWithinTheToleranceAndDropsTheRest)
{
    // Serpentine passes 18 m apart, a point every 0.7 m, with a 3 cm wobble.
    std::vector<LonLat> track;
    for (int pass = 0; pass < 6; ++pass)
        for (int i = 0; i <= 1000; ++i) {
            const double along = pass % 2 ? 700.0 - i * 0.7 : i * 0.7;
            track.push_back(at(along, pass * 18.0 + 0.03 * std::sin(i * 0.9)));
        }
    struct Case {
        double tolerance; // metres
        std::size_t atMost; // points kept
    };
    for (const Case c : {Case{0.5, 40}, Case{0.05, track.size()}, Case{5.0, 40}}) {
        const auto kept = kv::office::simplifiedIndexes(track, c.tolerance);
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(kept.front(), 0u);
        EXPECT_EQ(kept.back(), track.size() - 1);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        EXPECT_LE(kept.size(), c.atMost) << c.tolerance;
        EXPECT_LE(worstError(track, kept), c.tolerance * 1.001) << c.tolerance;
        // Every turn of the serpentine stays: the passes' ends are kept.
        if (c.tolerance < 9) {
            for (int pass = 0; pass < 6; ++pass) {
                EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), std::size_t(pass * 1001 + 1000)))
                    << "end of pass " << pass << " at " << c.tolerance;
            }
        }
    }
    // No tolerance: every point.
    EXPECT_EQ(kv::office::simplifiedIndexes(track, 0).size(), track.size());
}

TEST(OfficeDrawing, ASpeedChangeOnAStraightLineIsKeptForTheColours)
{
    std::vector<LonLat> line;
    std::vector<double> speeds;
    for (int i = 0; i <= 100; ++i) {
        line.push_back(at(i * 1.0, 0));
        speeds.push_back(i < 40 ? 12.0 : i < 60 ? 3.0 : 12.4); // a slow stretch in the middle
    }
    const auto plain = kv::office::simplifiedIndexes(line, 0.5);
    EXPECT_EQ(plain.size(), 2u);
    const auto coloured = kv::office::simplifiedIndexes(line, 0.5, &speeds);
    EXPECT_EQ(coloured, (std::vector<std::size_t>{0, 40, 60, 100}));
}

TEST(OfficeDrawing, ExtentIsTheLongerSideInMetres)
{
    const std::vector<LonLat> a{at(0, 0), at(300, 20)}, b{at(-100, 50)};
    EXPECT_NEAR(kv::office::extentMetres({&a, &b}), 400.0, 0.5);
    EXPECT_EQ(kv::office::extentMetres({}), 0.0);
}

TEST(OfficeLoginLimiter, FiveFailuresStopAnAddressOrANameUntilTheWindowPasses)
{
    std::int64_t now = 1000000;
    kv::office::LoginLimiter limiter([&] { return now; });
    using L = kv::office::LoginLimiter;
    for (int i = 0; i < L::kMaxFailures; ++i) {
        EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.1"), QStringLiteral("anna")), 0) << i;
        limiter.failed(QStringLiteral("10.0.0.1"), QStringLiteral("anna"));
        now += 1000;
    }
    // The address is stopped for any name, the name from any address.
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.1"), QStringLiteral("boris")), 0);
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
    EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("boris")), 0);
    // Until the first failure leaves the window.
    const std::int64_t wait = limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna"));
    EXPECT_EQ(wait, L::kWindowMs - L::kMaxFailures * 1000);
    now += wait;
    EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
    // A success clears the name, not the address.
    now -= wait;
    limiter.succeeded(QStringLiteral("anna"));
    EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.1"), QStringLiteral("anna")), 0);
}

TEST(OfficeLoginLimiter, AFloodOfNamesHoldsItsMemoryBounded)
{
    std::int64_t now = 0;
    kv::office::LoginLimiter limiter([&] { return now; });
    using L = kv::office::LoginLimiter;
    for (int i = 0; i < int(L::kMaxKeys) + 2000; ++i, ++now)
        limiter.failed(QStringLiteral("10.0.0.%1").arg(i % 7), QStringLiteral("user%1").arg(i));
    // The addresses still count, however many names came.
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.3"), QStringLiteral("someone")), 0);
    EXPECT_LE(limiter.keys(), L::kMaxKeys + 7);
}

// A store on a scratch SQLite database with fields recorded as the units'
// records store them.
class FieldDrawingsTest : public ::testing::Test {
protected:
    FieldDrawingsTest()
        : db_(config())
        , files_(dir_.path())
        , store_(db_, files_)
    {
        db_.migrate();
    }

    kv::office::DbConfig config() const
    {
        kv::office::DbConfig c;
        c.sqlitePath = dir_.filePath(QStringLiteral("office.sqlite"));
        return c;
    }

    // A track of passes 18 m apart, a point every 0.5 m; returns the field's id.
    std::int64_t recordTrack(int number, int passes = 20)
    {
        kv::office::TrackPoints track;
        for (int pass = 0; pass < passes; ++pass)
            for (int i = 0; i <= 1000; ++i) {
                track.points.push_back(at(pass % 2 ? 500.0 - i * 0.5 : i * 0.5, pass * 18.0 + 0.02 * std::sin(i)));
                track.speeds.push_back(10.0);
            }
        return store_.recordFile(record(number, -1, 0), {QStringLiteral("blob"), 1}, {}, &track);
    }
    std::int64_t recordBoundary(int number, int k, double side)
    {
        kv::office::Placemark p;
        p.ring = {at(0, 0), at(side, 0), at(side, side), at(0, side)};
        kv::office::FileRecord r = record(number, 1, k);
        r.areaM2 = side * side;
        r.areaText = QString::number(r.areaM2);
        return store_.recordFile(r, {QStringLiteral("blob"), 1}, {p}, nullptr);
    }

    static int boundaries(const std::string& json)
    {
        int n = 0;
        for (const auto f : QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()[u"features"].toArray())
            n += f[u"properties"][u"kind"].toString() == u"boundary";
        return n;
    }

    QTemporaryDir dir_;
    kv::office::Database db_;
    kv::office::FileStore files_;
    kv::office::OfficeStore store_;

private:
    static kv::office::FileRecord record(int number, int type, int k)
    {
        kv::office::FileRecord r;
        r.unit = {QStringLiteral("KV"), QStringLiteral("0042")};
        r.file = QStringLiteral("KV_0042_%1_%2_%3.txt").arg(number).arg(type).arg(k);
        r.kind = kv::wire::FileKind(type);
        r.k = k;
        r.number = number;
        r.name = QStringLiteral("F");
        r.dateBegin = QStringLiteral("11.12.2026 9:05:%1").arg(number);
        r.dateEnd = r.dateBegin;
        r.areaText = QStringLiteral("0");
        return r;
    }
};

TEST_F(FieldDrawingsTest, AFieldsPageDrawingIsMadeOnceItsRecordsSettleAndNeverServedStale)
{
    kv::office::FieldDrawings drawings(db_, std::chrono::milliseconds(0));
    const std::int64_t id = recordTrack(1);
    drawings.changed(id);
    recordBoundary(1, 1, 100);
    drawings.changed(id); // while the first may be drawing
    drawings.waitIdle();
    const std::uint64_t inBackground = drawings.made();
    EXPECT_GE(inBackground, 1u);
    // The page finds it made, with the boundary stored last.
    const kv::office::FieldAnswer page = drawings.answer(id, std::string("auto"));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(drawings.made(), inBackground);
    EXPECT_EQ(boundaries(page.json), 1);

    // A record stored after it: the page never gets the drawing without it,
    // whether it asks before or after the background has drawn it again.
    recordBoundary(1, 2, 50);
    drawings.changed(id);
    EXPECT_EQ(boundaries(drawings.answer(id, std::string("auto")).json), 2);
    drawings.waitIdle();
    EXPECT_EQ(boundaries(drawings.answer(id, std::string("auto")).json), 2);
    // Other tolerances and every point are drawn when asked.
    const kv::office::FieldAnswer fine = drawings.answer(id, std::string("0.1"));
    const kv::office::FieldAnswer whole = drawings.answer(id, std::nullopt);
    EXPECT_GT(fine.json.size(), page.json.size());
    EXPECT_GT(whole.json.size(), fine.json.size());
    EXPECT_EQ(whole.json.find("\"simplified\""), std::string::npos);
}

TEST_F(FieldDrawingsTest, RequestsForADrawingBeingMadeWaitForItInsteadOfMakingItAgain)
{
    kv::office::FieldDrawings drawings(db_);
    const std::int64_t id = recordTrack(1, 60);
    std::vector<std::string> answers(6);
    std::vector<std::thread> pages;
    for (std::string& a : answers)
        pages.emplace_back([&] { a = drawings.answer(id, std::string("0.3")).json; });
    for (std::thread& t : pages)
        t.join();
    EXPECT_EQ(drawings.made(), 1u);
    for (const std::string& a : answers)
        EXPECT_EQ(a, answers.front());
}

TEST_F(FieldDrawingsTest, TheFieldsUploadedLastAreDrawnAtStart)
{
    const std::int64_t oldest = recordTrack(1, 2);
    const std::int64_t middle = recordTrack(2, 2);
    const std::int64_t newest = recordTrack(3, 2);
    kv::office::FieldDrawings drawings(db_);
    drawings.drawRecent(2);
    drawings.waitIdle();
    EXPECT_EQ(drawings.made(), 2u);
    drawings.answer(newest, std::string("auto"));
    drawings.answer(middle, std::string("auto"));
    EXPECT_EQ(drawings.made(), 2u);
    drawings.answer(oldest, std::string("auto"));
    EXPECT_EQ(drawings.made(), 3u);
}

TEST_F(FieldDrawingsTest, AnUnknownFieldOrToleranceIsRefused)
{
    kv::office::FieldDrawings drawings(db_);
    const std::int64_t id = recordTrack(1, 2);
    EXPECT_EQ(drawings.answer(id + 1, std::string("auto")).status, 404);
    for (const char* bad : {"", "-1", "abc", "1e7", "nan"})
        EXPECT_EQ(drawings.answer(id, std::string(bad)).status, 400) << bad;
    EXPECT_EQ(drawings.made(), 0u);
}

} // namespace
