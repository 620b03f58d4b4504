#pragma once
// Small helpers the benchmarks share.
#include <QString>
#include <cstdint>

namespace kv::work::bench {

// Peak and current resident memory of this process, bytes (from /proc).
std::int64_t peakRssBytes();
std::int64_t rssBytes();

// A field registry like a unit's after years of use: `fields` sections with
// the keys both programs write. Written to installDir/_base/base.ini, with
// the last field current.
void writeRegistry(const QString& installDir, int fields);

} // namespace kv::work::bench
