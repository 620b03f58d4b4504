// The points of interest file POI.ini of a field on arbitrary bytes (a hand
// edit, a damaged COUNT): loading visits only the sections present, a new
// point is appended under the next number and is there when the file is
// loaded again, and the points loaded before are all still there.
#include "FuzzSupport.h"

#include "common/IniFile.h"
#include "work/core/ViewTable.h"
#include "work/guide/Poi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::app();
    kv::fuzz::fakePlatform();
    kv::fuzz::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kv::work;
    const kv::fuzz::Scratch& dir = kv::fuzz::scratch();
    dir.reset();
    const QString path = dir.file(QStringLiteral("POI.ini"));
    dir.write(QStringLiteral("POI.ini"), kv::fuzz::bytesOf(data, size));

    PoiList before;
    LoadPois(path, before);

    ViewTable aView;
    aView.BuildViewTable(kv::IniDocument(), false);
    aView[view::LAT].Value = 5530.1234;
    aView[view::LONG].Value = 3859.8;
    aView[view::UTM_X].Value = 499789.358;
    aView[view::UTM_Y].Value = 6153123.525;
    aView[view::DATE].Text = QStringLiteral("111226");
    aView[view::TIME].Text = QStringLiteral("090507,00");
    const QString kind = size > 0 && data[0] % 3 == 1 ? QStringLiteral("A") : size > 0 && data[0] % 3 == 2 ? QStringLiteral("B") : QString();
    std::optional<int> index;
    try {
        index = AppendPoi(path, kind, aView);
    } catch (const kv::IniWriteError&) {
        std::abort(); // the scratch folder is writable
    }

    PoiList after;
    LoadPois(path, after);
    if (index) {
        bool found = false;
        for (const TPOI& p : after)
            found = found || (p.NAME == poiName(kind, *index) && p.UTM_X == 499789.358);
        if (!found || after.size() < before.size())
            std::abort();
    }
    return 0;
}
