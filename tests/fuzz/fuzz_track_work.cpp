// The field-work program's track reader on an arbitrary GBASE.txt: every
// line is a record it keeps or one it skips and counts, never more points
// than lines, and progress never runs past the file's size.
#include "FuzzSupport.h"

#include "work/core/TrackFile.h"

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
    dir.write(QStringLiteral("GBASE.txt"), kv::fuzz::bytesOf(data, size));
    const qsizetype lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).count('\n') + 1;
    const double widthK = size > 0 ? (data[0] % 201) / 100.0 : 1.0;

    TrackStore track;
    qint64 lastDone = -1;
    const TrackReadResult r = ReadTrack(dir.file(QStringLiteral("GBASE.txt")), widthK, 0, track,
                                        [&](qint64 done, qint64 total) {
                                            if (done < lastDone || done > total || total != qint64(size))
                                                std::abort();
                                            lastDone = done;
                                        });
    if (!r.fileFound || qsizetype(r.records + r.skipped) > lines || track.length() < r.records)
        std::abort();
    for (std::size_t i = 0; i < r.records; ++i)
        (void)track[i].Pdop.view();
    return 0;
}
