// The field-work program's track reader on an arbitrary GBASE.txt: every
// line is a record it keeps or one it skips and counts, never more points
// than lines (ended by CR LF, LF or a lone CR), and progress never runs past the file's size.
#include "FuzzSupport.h"

#include "work/core/TrackFile.h"

#include <cstdio>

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
    // Lines end at CR LF, LF or a lone CR.
    qsizetype lines = 1;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')))
            ++lines;
    const double widthK = size > 0 ? (data[0] % 201) / 100.0 : 1.0;

    TrackStore track;
    qint64 lastDone = -1;
    const TrackReadResult r = ReadTrack(dir.file(QStringLiteral("GBASE.txt")), widthK, 0, track,
                                        [&](qint64 done, qint64 total) {
                                            if (done < lastDone || done > total || total != qint64(size))
                                                std::abort();
                                            lastDone = done;
                                        });
    if (!r.fileFound || qsizetype(r.records + r.skipped) > lines || track.length() < r.records) {
        std::fprintf(stderr, "found %d, %zu records + %zu skipped of %lld lines, length %zu\n", int(r.fileFound), r.records,
                     r.skipped, (long long)lines, track.length());
        std::abort();
    }
    for (std::size_t i = 0; i < r.records; ++i)
        (void)track[i].Pdop.view();
    return 0;
}
