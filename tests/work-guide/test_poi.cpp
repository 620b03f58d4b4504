// POI.ini: what a new point writes, in which section and order, and which
// points come back.
#include "work/WorkFixture.h"

#include "common/Cp1251.h"
#include "work/guide/Guidance.h"

using namespace kv::work;

namespace {

// Test fixture for POI.ini. Each test gets a fresh install, a Guidance built on it, and fixed view
// values that AddPoi copies into every new point.
class Poi : public kv::work::test::WorkFixture {
protected:
    void SetUp() override
    {
        // Turns on the POI and AB functions. The last test expects A/B points, which are POIs
        // whose TYPE holds the letter.
        start("[Functions]\r\nPOI=1\r\nAB=1\r\n");
        guide = std::make_unique<Guidance>(w());
        // DATE and TIME are written as text. The numeric fields below come back in the file with a
        // comma as the decimal separator, e.g. 5530.1234 as LAT=5530,1234.
        v(view::DATE).Text = "111226";
        v(view::TIME).Text = "090507,00";
        v(view::LAT).Value = 5530.1234;
        v(view::LONG).Value = 3859.8;
        v(view::HEIGHT).Value = 152.4;
        v(view::UTM_X).Value = 499789.358;
        v(view::UTM_Y).Value = 6153123.525;
    }
    // The file is written in CP1251, so it is decoded before being compared with QString literals.
    QString file() const { return kv::fromCp1251(install.read("_base/0/POI.ini")); }
    std::unique_ptr<Guidance> guide;
};

TEST_F(Poi, FirstPlainPointThenAnAPoint)
{
    EXPECT_EQ(guide->poiPath(), install.file("_base/0/POI.ini"));
    // With no name given, the point is named after its number. Here that is 1, one more than the
    // empty file's COUNT of 0.
    ASSERT_EQ(guide->AddPoi(QString()), QString("1"));
    // The point section [0] comes before [POIs]. TYPE is written empty for a plain point.
    EXPECT_EQ(file(), QString("[0]\r\nACTIVE=1\r\nNAME=1\r\nNOTE=1\r\nDATE=111226\r\nTIME=090507,00\r\nLAT=5530,1234\r\n"
                              "LONG=3859,8\r\nHEIGHT=152,4\r\nUTM_X=499789,358\r\nUTM_Y=6153123,525\r\nTYPE=\r\n"
                              "[POIs]\r\nCOUNT=1\r\n"));
    ASSERT_EQ(guide->aPOI.size(), 1u);
    EXPECT_EQ(guide->aPOI[0].NAME, "1");
    EXPECT_EQ(guide->aPOI[0].TYPE, "");

    // A different easting shows that each new point takes the current position.
    v(view::UTM_X).Value = 499800.5;
    // A named point keeps "A" as both NAME and TYPE. NOTE still holds its number, 2.
    ASSERT_EQ(guide->AddPoi("A"), QString("A"));
    const QString text = file();
    EXPECT_TRUE(text.contains("[1]\r\nACTIVE=1\r\nNAME=A\r\nNOTE=2\r\nDATE=111226\r\nTIME=090507,00\r\nLAT=5530,1234\r\n"
                              "LONG=3859,8\r\nHEIGHT=152,4\r\nUTM_X=499800,5\r\nUTM_Y=6153123,525\r\nTYPE=A\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("COUNT=2\r\n"));
    ASSERT_EQ(guide->aPOI.size(), 2u);
    EXPECT_EQ(guide->aPOI[1].NAME, "A");
    EXPECT_EQ(guide->aPOI[1].NOTE, "2");
    EXPECT_EQ(guide->aPOI[1].TYPE, "A");
    EXPECT_DOUBLE_EQ(guide->aPOI[1].UTM_X, 499800.5);
    EXPECT_DOUBLE_EQ(guide->aPOI[1].LAT, 5530.1234);
}

TEST_F(Poi, InactiveSectionIsSkippedAndTheNextPointTakesCount)
{
    // Section [1] has ACTIVE=0 and is not loaded. The new point still numbers from COUNT=3, not
    // from how many points were loaded.
    install.write("_base/0/POI.ini", "[POIs]\r\nCOUNT=3\r\n[0]\r\nACTIVE=1\r\nNAME=1\r\nUTM_X=10\r\n"
                                     "[1]\r\nACTIVE=0\r\nNAME=2\r\n[2]\r\nACTIVE=5\r\nNAME=B\r\nTYPE=B\r\n");
    guide->LoadPois();
    ASSERT_EQ(guide->aPOI.size(), 2u);
    EXPECT_EQ(guide->aPOI[0].NAME, "1");
    EXPECT_DOUBLE_EQ(guide->aPOI[0].UTM_X, 10);
    EXPECT_EQ(guide->aPOI[0].DATE, "") << "missing keys load empty";
    EXPECT_DOUBLE_EQ(guide->aPOI[0].UTM_Y, 0);
    EXPECT_EQ(guide->aPOI[1].NAME, "B") << "any non-zero ACTIVE is true";

    // The new point goes in section [3], the next after COUNT=3, and is named and noted 4.
    ASSERT_EQ(guide->AddPoi(QString()), QString("4"));
    const QString text = file();
    EXPECT_TRUE(text.contains("[3]\r\nACTIVE=1\r\nNAME=4\r\nNOTE=4\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("COUNT=4\r\n"));
    EXPECT_EQ(guide->aPOI.size(), 3u);
}

TEST_F(Poi, MissingFileOrNoCountLeavesTheListAsItWas)
{
    TPOI kept;
    kept.ACTIVE = true;
    kept.NAME = "kept";
    guide->aPOI.push_back(kept);
    guide->LoadPois();
    EXPECT_EQ(guide->aPOI.size(), 1u);
    // A COUNT of zero, a negative one, or one that is not a number loads nothing and keeps the
    // earlier list.
    for (const char* count : {"0", "-2", "x"}) {
        install.write("_base/0/POI.ini", QByteArray("[POIs]\r\nCOUNT=") + count + "\r\n[0]\r\nACTIVE=1\r\n");
        guide->LoadPois();
        ASSERT_EQ(guide->aPOI.size(), 1u) << count;
        EXPECT_EQ(guide->aPOI[0].NAME, "kept");
    }
}

TEST_F(Poi, CountBeyondTheSectionsStopsWhereTheFileEnds)
{
    // Sections beyond COUNT are not points; sections that are not a plain
    // index ("01", "POIs") are never taken for one.
    install.write("_base/0/POI.ini", "[POIs]\r\nCOUNT=2147483647\r\n[01]\r\nACTIVE=1\r\n[1]\r\nACTIVE=1\r\nNAME=one\r\n"
                                     "[7]\r\nACTIVE=1\r\nNAME=seven\r\n");
    guide->LoadPois();
    ASSERT_EQ(guide->aPOI.size(), 2u);
    EXPECT_EQ(guide->aPOI[0].NAME, "one");
    EXPECT_EQ(guide->aPOI[1].NAME, "seven");
    // COUNT at its limit leaves no number for another point.
    EXPECT_EQ(guide->AddPoi(QString()), std::nullopt);

    // Only sections [0] to [COUNT-1] are read, so [2] is ignored here.
    install.write("_base/0/POI.ini", "[POIs]\r\nCOUNT=2\r\n[0]\r\nACTIVE=1\r\n[1]\r\nACTIVE=1\r\n[2]\r\nACTIVE=1\r\nNAME=x\r\n");
    guide->LoadPois();
    EXPECT_EQ(guide->aPOI.size(), 2u);
}

TEST_F(Poi, NegativeCountDoesNotOverwriteAPoint)
{
    install.write("_base/0/POI.ini", "[POIs]\r\nCOUNT=-4\r\n[0]\r\nACTIVE=1\r\nNAME=first\r\n");
    // With COUNT=-4, the new point is written to [1] and named 2 instead of overwriting [0]. COUNT
    // becomes 2, and both points are in the list.
    ASSERT_EQ(guide->AddPoi(QString()), QString("2"));
    const QString text = file();
    EXPECT_TRUE(text.contains("[0]\r\nACTIVE=1\r\nNAME=first\r\n"));
    EXPECT_TRUE(text.contains("[1]\r\nACTIVE=1\r\nNAME=2\r\n"));
    EXPECT_TRUE(text.contains("COUNT=2\r\n"));
    EXPECT_EQ(guide->aPOI.size(), 2u);
}

} // namespace
