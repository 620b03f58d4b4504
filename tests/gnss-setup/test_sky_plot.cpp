// Sky plot geometry and the picture drawn from the tables.
#include "core/SkyPlot.h"

#include <gtest/gtest.h>

using namespace kv::gps;

TEST(GpsSkyPlot, PositionsNorthUpEastRightOnePixelPerDegree)
{
    struct Case {
        int az, el;
        QPoint at;
    } cases[] = {
        {0, 90, {96, 97}},    // zenith, whatever the azimuth
        {123, 90, {96, 97}},
        {90, 0, {186, 97}},   // east on the horizon
        {0, 0, {96, 7}},      // north
        {180, 0, {96, 187}},  // south
        {270, 0, {6, 97}},    // west
        {45, 45, {128, 65}},  // 96 + 31.82, 97 - 31.82
        {30, 89, {96, 96}},   // 96.5 rounds to even 96; 97 - 0.866 = 96.13
    };
    for (const Case& k : cases)
        EXPECT_EQ(skyPosition(k.az, k.el), k.at) << "az " << k.az << " el " << k.el;
}

TEST(GpsSkyPlot, PictureHasRingsAxesAndColouredMarkers)
{
    SatelliteTable gps;
    gps.count = 2;
    gps.entries[0] = {7, 90, 0, 40};   // tracked, at the zenith: filled green
    gps.entries[1] = {12, 0, 90, 0};   // untracked, east: outlined only
    SatelliteTable glonass;
    glonass.count = 1;
    glonass.entries[0] = {70, 0, 270, 30}; // west, filled red
    glonass.entries[1] = {71, 0, 180, 30}; // beyond the count: not drawn

    QImage img;
    drawSkyPlot(img, gps, glonass);
    ASSERT_EQ(img.size(), QSize(208, 208));
    const QColor grey = colour::grey;
    EXPECT_EQ(img.pixelColor(104, 0), grey) << "outer ring top and vertical axis";
    EXPECT_EQ(img.pixelColor(207, 104), grey) << "outer ring right and horizontal axis";
    EXPECT_EQ(img.pixelColor(40, 40), grey) << "diagonal";
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black)) << "outside the outer ring";

    // Inside each marker, below its label.
    EXPECT_EQ(img.pixelColor(96 + 3, 97 + 7), colour::green);
    EXPECT_EQ(img.pixelColor(186 + 3, 97 + 7), QColor(Qt::black)) << "SNR 0: black fill";
    EXPECT_EQ(img.pixelColor(186 - 10, 97), colour::green) << "outlined in its colour";
    EXPECT_EQ(img.pixelColor(6 + 3, 97 + 7), colour::red);
    EXPECT_NE(img.pixelColor(96 + 3, 187 + 7), colour::red) << "an entry beyond the count is not drawn";

    // The label is white text on the fill colour at (x-6, y-7).
    bool white = false;
    for (int y = 97 - 7; y < 97 + 4; ++y)
        for (int x = 96 - 6; x < 96 + 8; ++x)
            white = white || img.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white) << "label \"07\" drawn in white";
}
