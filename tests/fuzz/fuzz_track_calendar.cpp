// The calendar's track readers on an arbitrary GBASE.txt of the current
// field: the KML export (strips, measurements, _mail copies, upload list)
// with the polygon area of every measurement it finds, and the information
// line's measured areas. Errors are reported, never thrown out; the registry
// stays readable.
#include "FuzzSupport.h"
#include "support/QuietGauge.h"

#include "calendar/core/FieldInfo.h"
#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "calendar/core/TrackText.h"
#include "common/IniFile.h"

namespace {

const char kRegistry[] = "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=Fuzz\r\nDate=11.12.2026\r\nTime=9:05:07\r\n"
                         "EndDate=11.12.2026\r\nEndTime=10:15:00\r\nPloshad=0,0645\r\nSquares=3\r\nVisible=true\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::app();
    kv::fuzz::fakePlatform().realCopies = true;
    kv::fuzz::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kv::calendar;
    const kv::fuzz::Scratch& dir = kv::fuzz::scratch();
    dir.reset();
    dir.write(QStringLiteral("_base/base.ini"), kRegistry);
    dir.write(QStringLiteral("_base/0/GBASE.txt"), kv::fuzz::bytesOf(data, size));
    kv::fuzz::fakePlatform().errors.clear();

    const auto area = [](int k) { return PolygonArea(k); };
    {
        kv::test::QuietGauge gauge;
        KmlExport exporter(gauge, area);
        exporter.ExportKml();
        if (exporter.maxSquare() < 0 || exporter.maxSquare() > kv::kMaxMeasurement)
            std::abort();
    }

    readFieldInfo(area, [](const QString&) {});
    try {
        const std::vector<MetrePoint> corners = readMeasurement(dir.file(QStringLiteral("_base/0/GBASE.txt")), 1);
        polygonAreaOf(corners, 1);
    } catch (const PolygonAreaError&) {
    }

    if (kv::IniDocument::parse(dir.read(QStringLiteral("_base/base.ini"))).readString(u"0", u"Name", QString()) != QStringLiteral("Fuzz"))
        std::abort();
    return 0;
}
