// The field-work program's receiver road on arbitrary port bytes: read in
// pieces of the size the first byte chooses into the receive buffer, cut
// into sentences, stored into aView, through the fix pipeline to the track
// file and the registry. Then the track file must read back: every record
// the program wrote is one the reader keeps or counts as skipped (a record
// whose receiver date is not a date is written as received and skipped on
// reading), and the registry stays a readable INI file whose SIZE matches
// the points stored.
#include "FuzzSupport.h"

#include "common/IniFile.h"
#include "work/core/FieldWork.h"

#include <algorithm>
#include <cstdio>

namespace {

class QuietUi : public kv::work::WorkUi {
public:
    void ShowMessage(const QString&) override {}
};

} // namespace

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
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArrayView input = kv::fuzz::bytesOf(data + 1, size - 1);
    // Debug mode formats the diagnostic labels and stores points at any speed.
    dir.write(QStringLiteral("Settings.ini"),
              QByteArray("[Settings]\r\nWidth=18\r\nAprocsi=") + QByteArray::number(mode & 0x3) + "\r\n[Mode]\r\nDebug="
                  + QByteArray::number((mode >> 2) & 1) + "\r\n");

    QuietUi ui;
    FieldWork w(ui, dir.path());
    w.CreateWorkForm();
    w.LoadSaves();
    w.ReadGnssSettings();
    w.PrepareInterface();
    w.LoadTrack();

    const qsizetype piece = std::min<qsizetype>(GnssReader::kReadMax, 1 + (mode >> 3) * 8);
    for (qsizetype at = 0; at < input.size(); at += piece) {
        kv::fuzz::fakePlatform().advance(10);
        w.reader.PollWith(input.sliced(at, std::min(piece, input.size() - at)));
    }
    // Empty ticks take the sentences still waiting, one per tick.
    for (int i = 0; i < 2000 && w.reader.buffer().size() > 0; ++i) {
        kv::fuzz::fakePlatform().advance(10);
        w.reader.PollWith(QByteArrayView());
    }
    const int stored = int(w.state.TrackCount);
    w.CloseWorkForm();

    // What was written reads back.
    const QByteArray file = dir.read(QStringLiteral("_base/0/GBASE.txt"));
    if (!file.isEmpty()) {
        const qsizetype records = file.count("\n$");
        TrackStore back;
        const TrackReadResult r = ReadTrack(w.trackPath(), w.state.WidthK, 0, back);
        if (!r.fileFound || qsizetype(r.records + r.skipped) != records) {
            std::fprintf(stderr, "track: %lld record lines, %zu read, %zu skipped\n%s\n", (long long)records, r.records,
                         r.skipped, file.constData());
            std::abort();
        }
    }
    const kv::IniDocument reg = kv::IniDocument::parse(dir.read(QStringLiteral("_base/base.ini")));
    if (reg.readString(u"Fields", u"Count", QString()).isEmpty())
        std::abort();
    if (stored > 0 && reg.readInteger(u"0", u"SIZE", -1) != stored)
        std::abort();
    return 0;
}
