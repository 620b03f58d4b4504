// gen_track FILE RECORDS [SEED]: writes a realistic track file.
#include "TrackGenerator.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_track FILE RECORDS [SEED]\n");
        // Exit code 2 means wrong arguments, 1 means the file could not be written.
        return 2;
    }
    kv::work::bench::TrackSpec spec;
    // strtoull returns 0 for text that is not a number, and a count of 0 writes a file with the
    // header only.
    spec.records = std::strtoull(argv[2], nullptr, 10);
    if (argc > 3)
        spec.seed = unsigned(std::strtoul(argv[3], nullptr, 10));
    if (!kv::work::bench::writeTrackFile(QString::fromLocal8Bit(argv[1]), spec)) {
        std::fprintf(stderr, "gen_track: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
