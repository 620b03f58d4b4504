/*
 * Keeps what a report needs from the latest RMC sentence and the satellite tables, and turns it
 * into one HTTP post. takeRmc copies the sentence and reformats its date and time, and takeGga
 * rebuilds both summaries. run checks the port and the RMC status before posting the parts built
 * by fields through wire::reportParts. The Outcome carries the panel colour and the terminal text;
 * nothing is sent until an RMC with status "A" has been taken.
 */
#include "PositionReport.h"

#include "NmeaSplitter.h"

#include "common/Cp1251.h"
#include "common/HttpClient.h"
#include "common/wire/ReportWire.h"

#include <algorithm>

namespace kv::gps {

namespace {

// Control characters become blanks and the text is cut to its limit.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    if (text.size() > PositionReport::kDetailChars)
        text = text.left(PositionReport::kDetailChars - 3) + QStringLiteral("...");
    return text;
}

} // namespace

QByteArray PositionReport::dateValue(QByteArrayView d)
{
    if (d.size() < 6)
        return {};
    // "150324" gives "15.03.2024".
    return d.first(2).toByteArray() + '.' + d.sliced(2, 2).toByteArray() + ".20" + d.sliced(4, 2).toByteArray();
}

QByteArray PositionReport::timeValue(QByteArrayView t)
{
    if (t.size() < 6)
        return {};
    // "123456.00" gives "12:34:56", dropping everything after the sixth character (the splitter's
    // "," for ".").
    return t.first(2).toByteArray() + ':' + t.sliced(2, 2).toByteArray() + ':' + t.sliced(4, 2).toByteArray();
}

void PositionReport::takeRmc(const NmeaSplitter& rmc)
{
    rmcText_ = rmc.sentence();
    // RMC places used: 1 time, 2 status, 3 and 4 latitude and hemisphere, 5 and 6 longitude, 9
    // date. Numbers arrive with "," for "." from the splitter, giving "5502,1234 N".
    status_ = rmc.value(2).toByteArray();
    latitude_ = rmc.value(3).toByteArray() + ' ' + rmc.value(4).toByteArray();
    longitude_ = rmc.value(5).toByteArray() + ' ' + rmc.value(6).toByteArray();
    date_ = dateValue(rmc.value(9));
    time_ = timeValue(rmc.value(1));
}

void PositionReport::takeGga(const SatelliteTable& gps, const SatelliteTable& glonass)
{
    gpsSummary_ = summary("$GPGSV", gps);
    glonassSummary_ = summary("$GLGSV", glonass);
}

QByteArray PositionReport::summary(QByteArrayView head, const SatelliteTable& table)
{
    QByteArray out = head.toByteArray();
    int k = 0;
    // A count above kTablePlaces reads only that many entries; a negative count reads none.
    const int shown = std::clamp(table.count, 0, kTablePlaces);
    for (int i = 0; i < shown; ++i) {
        const Satellite& s = table.entries[size_t(i)];
        // Entries without a PRN are neither written nor counted in k.
        if (s.prn <= 0)
            continue;
        out += ',' + QByteArray::number(s.prn) + ',' + QByteArray::number(s.elevation) + ','
            + QByteArray::number(s.azimuth) + ',' + QByteArray::number(s.snr);
        ++k;
    }
    // Three satellites give ",*03;", twelve give ",*12;".
    out += ",*" + (k < 10 ? QByteArray("0") : QByteArray()) + QByteArray::number(k) + ';';
    return out;
}

std::vector<std::pair<QByteArray, QByteArray>> PositionReport::fields(const QByteArray& val, const QByteArray& num) const
{
    return wire::reportParts(
        {val, num, latitude_, longitude_, date_, time_, rmcText_, gpsSummary_, glonassSummary_});
}

PositionReport::Outcome PositionReport::run(bool portReady, HttpClient& http, const QByteArray& url,
                                            const QByteArray& val, const QByteArray& num) const
{
    Outcome o;
    if (!portReady) {
        o.text = report::noSignal;
        return o;
    }
    // Any status but "A", an empty one included, ends here without a request.
    if (status_ != "A") {
        o.text = fromCp1251(rmcText_) + report::noFix;
        return o;
    }
    o.requested = true;
    const HttpResult r = http.postFields(url, fields(val, num));
    o.colour = r.ok ? PanelColour::Green : PanelColour::Red;
    // On success the terminal shows the RMC sentence and both summaries, each ending in CR LF,
    // then the outcome message.
    o.text = fromCp1251(rmcText_ + gpsSummary_ + "\r\n" + glonassSummary_ + "\r\n")
        + (r.ok ? report::sent : report::failed);
    if (!r.ok) {
        // Without error text the HTTP status stands in its place, so a 404 reads "HTTP/1.1 404".
        o.detail = oneLine(r.error.isEmpty() ? QStringLiteral("HTTP/1.1 %1").arg(r.status) : r.error);
        o.text += QStringLiteral("\r\n") + o.detail;
    }
    return o;
}

} // namespace kv::gps
