/*
 * Zoom steps stay within kMinZoom and kMaxZoom. viewBlocks matches exact values, and any other
 * scale gives 1.
 */
#include "MapZoom.h"

namespace kv::work {

double zoomOut(double zoom)
{
    return zoom > kMinZoom ? zoom / 2 : zoom;
}

double zoomIn(double zoom)
{
    return zoom < kMaxZoom ? zoom * 2 : zoom;
}

int viewBlocks(double zoom)
{
    if (zoom == 1)
        return 4;
    if (zoom == 2)
        return 3;
    if (zoom == 4)
        return 2;
    return 1;
}

} // namespace kv::work
