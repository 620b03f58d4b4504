#include "PointRecorder.h"

#include "FieldWork.h"

#include "common/DateForm.h"
#include "common/NumberForm.h"

#include <cmath>
#include <numbers>

namespace kv::work {
namespace {

// Round to the centimetre (ties to even, like every rounding of the program).
double r2(double v)
{
    return std::nearbyint(v * 100) / 100;
}

// The whole part of a total for the registry's integer keys. A PATH grown
// past the integer range (a registry Put edited by hand, jumps of a noisy
// receiver) stays at the largest value instead of wrapping to a negative.
int cutToInt(double v)
{
    if (!(v == v))
        return 0;
    const double t = std::trunc(v);
    if (t >= 2147483647.0)
        return 2147483647;
    if (t <= -2147483648.0)
        return -2147483647 - 1;
    return int(t);
}

int digitPair(const QString& s, int at)
{
    const char16_t a = s[at].unicode();
    const char16_t b = s[at + 1].unicode();
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// ddmmyy and hhmmss (first six characters of each) as one date-time.
bool fixTime(const QString& date, const QString& time, TrackTime* out)
{
    if (date.size() < 6 || time.size() < 6)
        return false;
    const int parts[6] = {digitPair(date, 0), digitPair(date, 2), digitPair(date, 4),
                          digitPair(time, 0), digitPair(time, 2), digitPair(time, 4)};
    for (int p : parts)
        if (p < 0)
            return false;
    return makeTrackTime(2000 + parts[2], parts[1], parts[0], parts[3], parts[4], parts[5], out);
}

} // namespace

bool PointRecorder::buildPoint(TGBASE& p) const
{
    const ViewTable& v = work_.aView;
    const double heading = double(roundHalfEven(v[view::AZIMUT].Value));
    const double a = (heading + 100) * std::numbers::pi / 200;
    p.FillOn = v[view::FILL].Value == 1;
    const double w = p.FillOn ? v[view::WIDTH].Value * work_.state.WidthK / 2 : 0;
    const double x = v[view::UTM_X].Value;
    const double y = v[view::UTM_Y].Value;
    const double s = std::sin(a);
    const double c = std::cos(a);
    p.LeftX = r2(x - s * w);
    p.LeftY = r2(y - c * w);
    p.RightX = r2(x + s * w);
    p.RightY = r2(y + c * w);
    p.X = x;
    p.Y = y;
    p.Speed = v[view::SPEED].Value;
    p.SquareNo = std::int32_t(std::trunc(v[view::SQUARE].Value));
    p.Pdop.assign(v[view::PDOP].Text);
    return fixTime(v[view::DATE].Text, v[view::TIME].Text, &p.Time);
}

PointRecorder::Outcome PointRecorder::RecordRedraw()
{
    WorkState& st = work_.state;
    const ViewTable& v = work_.aView;
    FieldRegistry& registry = work_.registry;
    if (v[view::SPEED].Value <= st.movingThreshold()) {
        if (!registry.writeStationary(st.FieldNumber, cutToInt(v[view::FILL].Value), cutToInt(st.Zoom)))
            work_.writeErrors.failed(registry.path(), registry.lastError());
        return Outcome::Stationary;
    }

    TrackStore& track = work_.aGBASE;
    const bool room = std::size_t(st.TrackCount) < track.length();
    // A slot never used reads as an empty point; its Time stays 0 when the
    // receiver's date and time do not convert.
    TGBASE p = room ? track[std::size_t(st.TrackCount)] : TGBASE{};
    const bool timeOk = buildPoint(p);
    if (!timeOk)
        work_.ui.ShowMessage(QStringLiteral("Ошибка преобразования времени(") + v[view::TIME].Text
                             + QLatin1Char('/') + v[view::DATE].Text + QLatin1Char(')'));
    // The record of this point is in the file already: the point counts
    // whether or not the registry takes the totals (a refused write is
    // caught up by the next point's, which writes SIZE again).
    if (room) {
        track.at(std::size_t(st.TrackCount)) = p;
        ++st.TrackCount;
    }
    work_.NoteDurable();

    StoredPointTotals t;
    t.Put = cutToInt(v[view::PATH].Value);
    t.Ploshad = truncateTo(v[view::AREA].Value, 3);
    t.Spray = cutToInt(v[view::FILL].Value);
    t.Zone = work_.fix.ZoneMeridian;
    // SIZE counts only points whose records are synced: after a power cut
    // the registry must not promise more than the track holds.
    t.Size = work_.DurableCount;
    t.Zoom = st.Zoom;
    // Without a valid receiver time the field keeps its last end date and
    // time rather than a made-up one.
    if (timeOk)
        t.End = addHours(trackTimeToDateTime(p.Time), st.TimeShift);
    if (registry.writeStoredPoint(st.FieldNumber, t))
        work_.SizeWritten = t.Size;
    else
        work_.writeErrors.failed(registry.path(), registry.lastError());
    return room ? Outcome::Stored : Outcome::TrackFull;
}

} // namespace kv::work
