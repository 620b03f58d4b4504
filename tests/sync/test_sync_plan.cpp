// Which fields the synchronisation sends: never sent, or worked on since the
// sending, as the field's own track tells (the mark stored beside Sync);
// hidden fields and fields left alone since never, whatever the clocks say.
#include "sync/core/SyncPlan.h"

#include "calendar/core/TrackMark.h"
#include "support/TempDir.h"

#include "common/Cp1251.h"

#include <gtest/gtest.h>

using kv::IniDocument;
using kv::sync::fieldsToSend;

namespace {

std::vector<int> numbers(const QString& registry)
{
    std::vector<int> out;
    for (const auto& f : fieldsToSend(IniDocument::parse(kv::toCp1251(registry))))
        out.push_back(f.number);
    return out;
}

QByteArray track(int records)
{
    QByteArray t = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                   "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
    for (int i = 0; i < records; ++i)
        t += "$GBASE;V4;12,3;10,4;0,1;5530," + QByteArray::number(i) + ";3700,1;150;500000;" + QByteArray::number(6152000 + i)
            + ";0;10;111226;0730" + QByteArray::number(10 + i % 50) + ",00;4;18;1;0;0;0,9;*00\r\n";
    return t;
}

TEST(SyncPlan, SendsTheNeverSentAndTheWorkedOnOnly)
{
    kv::test::TempInstall install;
    auto markOf = [&](const QByteArray& bytes) {
        install.write(QStringLiteral("mark.txt"), bytes);
        return kv::calendar::trackMark(install.file(QStringLiteral("mark.txt"))).value_or(QStringLiteral("?"));
    };
    // The tracks now, and the marks they were sent with.
    const QByteArray sent = track(40);
    for (int n : {0, 1, 5, 6, 9})
        install.write(QStringLiteral("_base/%1/GBASE.txt").arg(n), sent);
    install.write(QStringLiteral("_base/2/GBASE.txt"), sent + track(41).mid(sent.size()));      // worked on since
    install.write(QStringLiteral("_base/4/GBASE.txt"), sent + "$GBASE;V4;12,3;10" + QByteArray(571, '\0')); // a cut, nothing new
    install.write(QStringLiteral("_base/10/GBASE.txt"), sent + track(45).mid(sent.size()));     // worked on since
    const QString mark = QStringLiteral("SyncTrack=") + markOf(sent) + QLatin1Char('\n');

    const QString registry = QStringLiteral(
        "[Fields]\nCount=11\nCurrent=0\n"
        // sent, its track as it was: left alone
        "[0]\nName=A\nDate=10.12.2026\nTime=8:00:00\nEndDate=10.12.2026\nEndTime=9:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n") + mark
        // never sent (empty Sync)
        + QStringLiteral("[1]\nName=B\nDate=10.12.2026\nTime=8:00:00\nVisible=true\nSync=\n")
        // worked on after the sending
        + QStringLiteral("[2]\nName=C\nDate=10.12.2026\nTime=8:00:00\nEndDate=11.12.2026\nEndTime=7:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n") + mark
        // hidden, never sent
        + QStringLiteral("[3]\nName=D\nDate=10.12.2026\nTime=8:00:00\nVisible=false\n")
        // a power cut left half a record and zeros since: no new record
        + QStringLiteral("[4]\nName=E\nDate=10.12.2026\nTime=8:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n") + mark
        // sent by a version that stored no mark: sent again rather than lost
        + QStringLiteral("[5]\nName=F\nDate=10.12.2026\nTime=8:00:00\nEndDate=10.12.2026\nEndTime=9:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n")
        // no Sync key at all (created by the field-work program)
        + QStringLiteral("[6]\nName=G\nDate=10.12.2026\nVisible=true\n")
        // sent, and its track is gone since: nothing to send
        + QStringLiteral("[7]\nName=H\nDate=10.12.2026\nTime=8:00:00\nVisible=true\nSync=10.12.2026 8:00:01\n") + mark
        // left alone, though its last processing reads later than the
        // sending (receiver time plus a TimeShift ahead of the unit's clock)
        + QStringLiteral("[9]\nName=J\nDate=10.12.2026\nTime=8:00:00\nEndDate=10.12.2026\nEndTime=23:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n") + mark
        // worked on since, though its last processing reads earlier than
        // the sending (a unit clock in Almaty, receiver time plus 3 hours)
        + QStringLiteral("[10]\nName=K\nDate=11.12.2026\nTime=8:00:00\nEndDate=11.12.2026\nEndTime=10:30:00\nVisible=true\nSync=11.12.2026 12:00:00\n") + mark
        // beyond Count: not a field
        + QStringLiteral("[11]\nName=I\nDate=10.12.2026\nTime=8:00:00\nVisible=true\n");
    EXPECT_EQ(numbers(registry), (std::vector<int>{1, 2, 5, 6, 10}));
}

TEST(SyncPlan, TheMarkFollowsTheWholeRecordsOnly)
{
    kv::test::TempInstall install;
    auto markOf = [&](const QByteArray& bytes) {
        install.write(QStringLiteral("t.txt"), bytes);
        return kv::calendar::trackMark(install.file(QStringLiteral("t.txt")));
    };
    const QByteArray base = track(30);
    const auto mark = markOf(base);
    ASSERT_TRUE(mark);
    // What a cut leaves, or the field-work program's repair of it, is no work.
    for (const QByteArray& same : {base + QByteArray(918, '\0'), base + "$GBASE;V4;12,3;1", base + "$GBASE;V4;12\0\0\0" + QByteArray(4096, '\0'),
                                   base + "\r\n", base.left(base.size() - 2)})
        EXPECT_EQ(markOf(same), mark) << same.right(30).toHex().toStdString();
    // One more whole record is, and so is a track of the same length put back.
    EXPECT_NE(markOf(track(31)), mark);
    QByteArray replaced = base;
    replaced[replaced.size() - 10] = '8';
    EXPECT_NE(markOf(replaced), mark);
    // A track longer than the window read at its end, with a long cut.
    EXPECT_NE(markOf(track(5000) + QByteArray(300000, '\0')), markOf(track(4999)));
    EXPECT_EQ(markOf(track(5000) + QByteArray(300000, '\0')), markOf(track(5000)));
    EXPECT_FALSE(kv::calendar::trackMark(install.file(QStringLiteral("none.txt"))));
}

TEST(SyncPlan, CarriesWhatTheListShows)
{
    const auto fields = fieldsToSend(IniDocument::parse(kv::toCp1251(QStringLiteral(
        "[Fields]\nCount=1\n[0]\nName=ПОЛЕ 1\nDate=10.12.2026\nTime=8:00:00\nEndDate=11.12.2026\nEndTime=7:05:00\nVisible=true\nSync=10.12.2026 9:30:00\n"))));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, QStringLiteral("ПОЛЕ 1"));
    EXPECT_EQ(fields[0].endDate, QStringLiteral("11.12.2026"));
    EXPECT_EQ(fields[0].endTime, QStringLiteral("7:05:00"));
    EXPECT_EQ(fields[0].lastSync, QStringLiteral("10.12.2026 9:30:00"));
}

TEST(SyncPlan, NoRegistryNothingToSend)
{
    EXPECT_TRUE(numbers(QString()).empty());
}

} // namespace
