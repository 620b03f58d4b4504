// The track preview without a display: the field it reads, what it shows for
// each point, its replay clock, and that it writes nothing.
#include "RecordedField.h"

#include "preview/core/PreviewField.h"
#include "preview/core/Replay.h"
#include "preview/ui/TfmPreview.h"
#include "common/KeyCodes.h"
#include "support/FakePlatform.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::preview;
using kv::test::Record;

namespace {

// The five texts come in the same order as expectedReadout returns them, so the two lists compare
// directly.
QStringList shownTexts(const PointReadout& r)
{
    return {r.date, r.time, r.speed, r.path, r.area};
}

// A track of points at the given receiver seconds.
work::TrackStore trackAt(const std::vector<work::TrackTime>& seconds)
{
    // Only Time is set on each point. The seconds are added to one fixed base, so the Replay tests
    // depend only on the gaps between them.
    work::TrackStore t;
    t.reset(seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i)
        t.at(i).Time = 1800000000 + seconds[i];
    return t;
}

} // namespace

TEST(PreviewField, EveryPointReadsBackAsRecordedWithTheTimeShift)
{
    test::TempInstall inst;
    const auto records = test::makeRecords(400);
    // Settings.ini gives TimeShift=3 and WidthK=50.
    test::writeField(inst, test::trackText(records), "[Settings]\r\nTimeShift=3\r\nWidthK=50\r\n");
    const PreviewSettings settings = readPreviewSettings(inst.path());
    EXPECT_EQ(settings.TimeShift, 3);
    // WidthK is given as a percentage: 50 reads as 0.5.
    EXPECT_DOUBLE_EQ(settings.WidthK, 0.5);

    PreviewField f;
    ASSERT_EQ(f.load(inst.path(), settings), PreviewField::Load::Ok);
    // Field 2 is the one named in Current. Its name and ZOOM come from its registry section.
    EXPECT_EQ(f.field(), 2);
    EXPECT_EQ(f.name(), QStringLiteral("Поле у реки"));
    EXPECT_EQ(f.zoom(), 8.0);
    ASSERT_EQ(f.count(), records.size());
    // Every point's five texts match the file's own tokens, with dates and times shifted by three
    // hours.
    for (std::size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(shownTexts(f.readout(i, 3)), test::expectedReadout(records[i], 3)) << "point " << i;
    // 23:59:40 UTC on New Year's Eve is 2:59:40 of the new year three hours east.
    EXPECT_EQ(f.readout(0, 3).date, QStringLiteral("01.01.25"));
    EXPECT_EQ(f.readout(0, 3).time, QStringLiteral("02:59:40"));
    EXPECT_EQ(f.readout(0, 0).date, QStringLiteral("31.12.24"));
    // Strip edges follow WidthK as in the field-work program: 18 m * 0.5.
    const work::TGBASE& p = f.point(10);
    // The strip edges are 18 m × 0.5 = 9 m apart, checked within 0.02 m.
    EXPECT_NEAR(std::hypot(p.RightX - p.LeftX, p.RightY - p.LeftY), 9.0, 0.02);
    // The recorded azimuth and width read back as written; WidthK does not scale WIDTH.
    EXPECT_DOUBLE_EQ(f.values(10).AZIMUT, 50);
    EXPECT_DOUBLE_EQ(f.values(10).WIDTH, 18);
}

TEST(PreviewField, UnreadableRecordsAreSkippedAndTheValuesStayInStep)
{
    test::TempInstall inst;
    const auto records = test::makeRecords(6);
    QByteArray track = test::trackText(records);
    // A value that is not a number in the middle, and a torn last line.
    Record bad = records[2];
    // The file writes numbers with a decimal comma, so "11.5" with a point makes this record
    // unreadable.
    bad.speed.replace(QLatin1Char(','), QLatin1Char('.'));
    // The bad line replaces record 2's whole line in place.
    track.replace(records[2].line(), bad.line());
    // Forty bytes of record 5 are appended after the full track: a torn copy at the end.
    track += records[5].line().left(40);
    test::writeField(inst, track);
    PreviewField f;
    ASSERT_EQ(f.load(inst.path(), readPreviewSettings(inst.path())), PreviewField::Load::Ok);
    // The bad number is damage; the torn last line is a power cut's, and
    // kvWork's reader does not count that as damage.
    EXPECT_EQ(f.skipped(), 1u);
    ASSERT_EQ(f.count(), 5u);
    // Point i of the preview is record kept[i] of the file. Record 2 is gone and the later ones
    // close up, their values with them.
    const std::size_t kept[] = {0, 1, 3, 4, 5};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(shownTexts(f.readout(i, 0)), test::expectedReadout(records[kept[i]], 0)) << "point " << i;
}

TEST(PreviewField, WhatAPowerCutLeftAtTheEndIsNotReplayed)
{
    // The card kept the track's length but not its last bytes: zeros, or
    // half a record and zeros. Only the whole records are replayed, and no
    // torn one counts as damage.
    const auto records = test::makeRecords(8);
    // The header and the first seven records, each whole.
    const QByteArray whole = test::trackText(std::vector<Record>(records.begin(), records.end() - 1));
    const QByteArray last = records.back().line();
    const QByteArray zeros(571, '\0');
    // Rows: the description, the track and the points expected. Cutting the last record just after
    // the '*' of "*00" still keeps it, so that row gives eight points. Half a record, or zeros
    // alone or on lines of their own, give seven.
    const struct {
        const char* what;
        QByteArray track;
        std::size_t count;
    } cases[] = {
        {"zeros after the last record", whole + zeros, 7},
        {"half a record, then zeros", whole + last.left(40) + zeros, 7},
        {"the last record cut in its \"*00\", then zeros", whole + last.left(last.indexOf("*00") + 1) + zeros, 8},
        {"zeros on lines of their own", whole + zeros + "\r\n" + zeros, 7},
    };
    for (const auto& c : cases) {
        test::TempInstall inst;
        test::writeField(inst, c.track);
        PreviewField f;
        ASSERT_EQ(f.load(inst.path(), readPreviewSettings(inst.path())), PreviewField::Load::Ok) << c.what;
        EXPECT_EQ(f.skipped(), 0u) << c.what;
        ASSERT_EQ(f.count(), c.count) << c.what;
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(shownTexts(f.readout(i, 0)), test::expectedReadout(records[i], 0)) << c.what << ", point " << i;
        // The last kept point's PDOP, the field just before "*", reads "0,9" in every row,
        // including the one cut inside "*00".
        EXPECT_EQ(f.point(c.count - 1).Pdop.view(), "0,9") << c.what;
    }
}

TEST(PreviewField, NothingToReplay)
{
    struct Case {
        const char* what;
        QByteArray registry;
        QByteArray track; // empty: no file
        PreviewField::Load result;
    };
    // trackText of no records is the header line alone.
    const QByteArray header = test::trackText({});
    // Rows: no files; Current=2 without a track; a header-only track, which reads as Empty rather
    // than NoTrack; and a Current holding a relative path. That last one is refused even though
    // field 2's track exists with a record.
    const Case cases[] = {
        {"no registry, no track", {}, {}, PreviewField::Load::NoTrack},
        {"current field without a track", "[Fields]\r\nCurrent=2\r\n", {}, PreviewField::Load::NoTrack},
        {"a track of its header only", "[Fields]\r\nCurrent=2\r\n", header, PreviewField::Load::Empty},
        {"a path in Current is not followed", "[Fields]\r\nCurrent=..\\..\\2\r\n", header + test::makeRecords(1)[0].line(),
         PreviewField::Load::NoTrack},
    };
    for (const Case& c : cases) {
        test::TempInstall inst;
        if (!c.registry.isEmpty())
            inst.write(QStringLiteral("_base/base.ini"), c.registry);
        if (!c.track.isEmpty())
            inst.write(QStringLiteral("_base/2/GBASE.txt"), c.track);
        // A snapshot of every file is taken before loading; the load then uses default settings.
        const auto before = test::snapshot(inst.path());
        PreviewField f;
        EXPECT_EQ(f.load(inst.path(), {}), c.result) << c.what;
        EXPECT_EQ(f.count(), 0u) << c.what;
        // Loading creates no file and no folder, even when the registry or the field's folder is
        // missing.
        EXPECT_EQ(test::snapshot(inst.path()), before) << c.what << ": nothing is created";
    }
}

TEST(Replay, PlaysAtTheChosenPaceSpreadingSharedSeconds)
{
    // Ten points in second 0, ten in second 1, then one a second.
    std::vector<work::TrackTime> secs;
    for (int i = 0; i < 10; ++i)
        secs.push_back(0);
    for (int i = 0; i < 10; ++i)
        secs.push_back(1);
    for (int s = 2; s < 40; ++s)
        secs.push_back(s);
    const work::TrackStore track = trackAt(secs);
    Replay r;
    r.reset(&track, secs.size());
    EXPECT_FALSE(r.playing());
    EXPECT_EQ(r.current(), 0u);
    // Before play, nothing moves whatever the tick.
    EXPECT_FALSE(r.advance(1000)) << "paused: nothing moves";

    r.play(1000);
    EXPECT_FALSE(r.advance(1050));
    // Play started at tick 1000. At 1050, 50 ms is under a tenth of a second; at 1120, 120 ms
    // passes one, giving point 1.
    EXPECT_TRUE(r.advance(1120)) << "a tenth of a second: the second point";
    EXPECT_EQ(r.current(), 1u);
    r.advance(1950);
    EXPECT_EQ(r.current(), 9u);
    r.advance(2000);
    // 1000 ms after play is recording second 1, whose first point is 10.
    EXPECT_EQ(r.current(), 10u) << "the first point of second 1, on the dot";

    // 4x from here: 0.95 s of ticks is 3.8 s of recording.
    r.faster(2000);
    r.faster(2000);
    EXPECT_EQ(r.rate(), 4);
    r.advance(2950);
    // From recording time 1.0, 950 ms at 4x is 3.8 s, reaching 4.8. Second 1 ends with point 19,
    // then seconds 2, 3 and 4 are points 20, 21 and 22.
    EXPECT_EQ(r.current(), 22u) << "second 1 done (point 19), then seconds 2..4";

    r.pause(2950);
    EXPECT_FALSE(r.advance(60000)) << "paused";
    r.play(60000);
    r.slower(60000);
    EXPECT_EQ(r.rate(), 2);
    r.advance(61000);
    // The 57 s spent paused are not counted. At 2x, 1000 ms is 2 s of recording, from 4.8 to 6.8,
    // and second 6 is point 24.
    EXPECT_EQ(r.current(), 24u) << "the pause did not count: 4.8 s + 2 s";
}

TEST(Replay, PaceStaysWithin1xAnd64x)
{
    const work::TrackStore track = trackAt({0, 1});
    Replay r;
    r.reset(&track, 2);
    // Ten steps down stop at kMinRate.
    for (int i = 0; i < 10; ++i)
        r.slower(0);
    EXPECT_EQ(r.rate(), Replay::kMinRate);
    int rates[8];
    for (int& rate : rates) {
        r.faster(0);
        rate = r.rate();
    }
    // From the floor each step up doubles the rate until 64, where it stays.
    EXPECT_EQ(std::vector<int>(std::begin(rates), std::end(rates)), (std::vector<int>{2, 4, 8, 16, 32, 64, 64, 64}));
}

TEST(Replay, LongPausesAndABackwardClockDoNotHoldTheReplay)
{
    // A lunch break of an hour after point 2, the clock set back before point 5.
    const work::TrackStore track = trackAt({0, 1, 2, 3602, 3603, 100, 101});
    Replay r;
    r.reset(&track, 7);
    r.play(0);
    r.advance(2000);
    // Two seconds reach points 0, 1 and 2. The hour gap after point 2 takes no time, so point 3 is
    // reached at once.
    EXPECT_EQ(r.current(), 3u) << "the hour is skipped at once";
    r.advance(3000);
    // The step back from 3603 to 100 takes no time either, so point 5 comes together with point 4
    // at 3 s.
    EXPECT_EQ(r.current(), 5u) << "a step back in time counts nothing";
    // step(i) is the time counted from point i to the next: zero after point 2 and after point 4.
    EXPECT_DOUBLE_EQ(r.step(2), 0);
    EXPECT_DOUBLE_EQ(r.step(4), 0);
    r.advance(4000);
    EXPECT_EQ(r.current(), 6u);
    EXPECT_TRUE(r.atEnd());
    // Reaching the last point stops the replay; play then starts again from point 0.
    EXPECT_FALSE(r.playing()) << "stops at the last point";
    r.play(5000);
    EXPECT_EQ(r.current(), 0u) << "play at the end starts again";
    EXPECT_TRUE(r.playing());
}

TEST(PreviewScreen, KeysDriveTheReplayAndTheScreenWritesNothing)
{
    // The fake platform's ticks are the clock the screen's replay timer reads; the test moves them
    // by hand.
    test::FakePlatform pf;
    test::TempInstall inst;
    const auto records = test::makeRecords(300);
    // TimeShift=2 in [Settings] and SQUARE=1 in [Functions].
    test::writeField(inst, test::trackText(records), "[Settings]\r\nTimeShift=2\r\n[Functions]\r\nSQUARE=1\r\n");
    const auto before = test::snapshot(inst.path());

    TfmPreview form(inst.path());
    form.resize(800, 600);
    ASSERT_TRUE(form.LoadField());
    EXPECT_EQ(form.zoom(), 8.0) << "the field's last scale";
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[0], 2));

    form.FormKeyDown('5'); // 2x
    form.FormKeyDown('5'); // 4x
    form.FormKeyDown('6'); // play
    EXPECT_TRUE(form.replay().playing());
    pf.ticks += 1000;
    // One timer call applies all the ticks passed since the last call: 1000 ms at 4x is 4 s, which
    // at 10 points a second is point 40.
    form.tReplayTimer();
    EXPECT_EQ(form.replay().current(), 40u) << "4 s of recording at 10 points a second";
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[40], 2));
    EXPECT_TRUE(form.stateText().contains(QStringLiteral("x4"))) << form.stateText().toStdString();

    // Key 3 doubles the zoom and 4 halves it: 8, 16, 8, 4.
    form.FormKeyDown('3');
    EXPECT_EQ(form.zoom(), 16.0);
    form.FormKeyDown('4');
    form.FormKeyDown('4');
    EXPECT_EQ(form.zoom(), 4.0);
    // Key E switches to day mode.
    form.FormKeyDown('E');
    EXPECT_TRUE(form.dayMode());

    form.FormKeyDown(VK_SPACE); // pause
    // While paused, 5 s of ticks move nothing; key 1 then returns to the first point.
    pf.ticks += 5000;
    form.tReplayTimer();
    EXPECT_EQ(form.replay().current(), 40u);
    form.FormKeyDown('1');
    EXPECT_EQ(form.replay().current(), 0u);
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[0], 2));

    // To the end at 64x.
    for (int i = 0; i < 5; ++i)
        form.FormKeyDown('5');
    form.FormKeyDown('6');
    pf.ticks += 1000;
    // 1000 ms at 64x is 64 s of recording, more than the 30 s the 300 points cover, so the replay
    // stops at the last point.
    form.tReplayTimer();
    EXPECT_EQ(form.replay().current(), records.size() - 1);
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records.back(), 2));
    EXPECT_FALSE(form.replay().playing());

    // Compared with the snapshot taken before the screen was built.
    EXPECT_EQ(test::snapshot(inst.path()), before) << "no file written, none created";
}
