#pragma once
// Area measurements are numbered from 1 by the field-work program, one number
// per start of a measurement. No field sees anywhere near a thousand of them:
// a larger number in a track is a damaged record. It tags no measurement, so
// one bad record cannot make the export write, compute and upload a document
// for every number below it, nor the information screen list them.
namespace kv::calendar {

constexpr int kMaxMeasurement = 999;

constexpr bool isMeasurementNumber(long long k) { return k >= 1 && k <= kMaxMeasurement; }

} // namespace kv::calendar
