/*
 * Builds the two palettes, setting every field in each so that palette(dayMode) always returns a
 * complete set. Only the day form background comes from mapcolor.
 */
#include "MapPalette.h"

namespace kv::work {

MapPalette dayPalette()
{
    return MapPalette{
        .mapBackground = 0xffffffff,
        .mapFrame = 0xff000000,
        .formBackground = mapcolor::FormDay,
        .lineText = 0xff000000,
        .menuBackground = 0xffffffff,
        .tileBackground = 0xffffffff,
        .tileText = 0xff000000,
    };
}

MapPalette nightPalette()
{
    return MapPalette{
        .mapBackground = 0xff000000,
        .mapFrame = 0xffffffff,
        .formBackground = 0xff000000,
        .lineText = 0xffffffff,
        .menuBackground = 0xff000000,
        .tileBackground = 0xff000000,
        .tileText = 0xffffffff,
    };
}

} // namespace kv::work
