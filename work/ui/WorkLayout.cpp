/*
 * Computes pixel rectangles and points for the work form, its map, lightbar, menu, map buttons,
 * status bar and splash gauge. Every result follows from the screen or panel size passed in and
 * the constants in layout; nothing is stored between calls.
 */
#include "WorkLayout.h"

#include <cmath>

namespace kv::work {

WorkGeometry workGeometry(QSize screen, bool bigButtons, bool funcView, int funcLine)
{
    WorkGeometry g;
    const int width = screen.width() - (bigButtons ? layout::kRightFreeBig : layout::kRightFree);
    g.window = QRect(0, 0, width, screen.height());
    const int left = funcView ? (bigButtons ? layout::kMapLeftTilesBig : layout::kMapLeftTiles) : layout::kMapMargin;
    g.map = QRect(left, layout::kMapMargin, width - left - layout::kMapMargin, screen.height() - 2 * layout::kMapMargin);
    // With the lightbar in use it takes the map's top and the map moves below it: on a 1024x768
    // screen with tiles and no BigButtons, the form is 864 wide, the map starts at 185 and is 671
    // wide, the line spans y 8 to 64, and the map gets top 73 and height 768 - 16 - 65 = 687,
    // ending 8 px above the bottom.
    if (funcLine > 0) {
        g.lineShown = true;
        g.line = QRect(g.map.left(), layout::kMapMargin, g.map.width(), layout::kLightbarHeight);
        // setTop keeps the old bottom and changes the height, so the following setHeight sets the
        // height the lightbar leaves.
        g.map.setTop(layout::kLightbarHeight + 2 * layout::kMapMargin);
        g.map.setHeight(screen.height() - 2 * layout::kMapMargin - (layout::kLightbarHeight + layout::kMapMargin));
    }
    return g;
}

QPoint centredOnScreen(QSize screen, QSize window)
{
    // Rounded to the nearest integer, ties to even, as every rounding here.
    return QPoint(int(std::nearbyint((screen.width() - window.width()) / 2.0)),
                  int(std::nearbyint((screen.height() - window.height()) / 2.0)));
}

QRect gaugeRect(QSize splash)
{
    return QRect(QPoint((splash.width() - layout::kGauge.width()) / 2, (splash.height() - layout::kGauge.height()) / 2),
                 layout::kGauge);
}

QRect progressBarRect(QRect gauge)
{
    return QRect(gauge.left(), gauge.top() + layout::kGaugeToBar, gauge.width(), gauge.height());
}

QPoint menuPlace(int mapWidth, QSize menu)
{
    return QPoint(mapWidth - menu.width() - layout::kMapMargin, layout::kMapMargin);
}

QPoint mapButtonPlace(int mapWidth, int ownWidth, bool otherShown, int otherLeft)
{
    // With the other button shown the two sit side by side, 128 px apart from left edge to left
    // edge; otherwise the own button's right edge is 144 px from the map's right edge.
    const int left = otherShown ? otherLeft - layout::kMapButtonStep : mapWidth - ownWidth - layout::kMapButtonFromMenu;
    return QPoint(left, layout::kMapButtonTop);
}

QRect statusBarRect(QRect map)
{
    return QRect(map.left() + 1, map.top() + 1, map.width() - 2, layout::kStatusHeight);
}

} // namespace kv::work
