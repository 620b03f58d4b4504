/*
 * Turns each read from the receiver's port into screen state: the bytes go into the NMEA splitter,
 * and each complete sentence is dispatched by its address. In RTK mode GGA and RMC feed the
 * position report. GSA fills the DOP line, and GPS and GLONASS GSV sentences with a good checksum,
 * filtered by the signal choice, fill the tables and bars. GGA redraws the sky plot. While the
 * terminal covers the monitor, only the report is fed.
 */
#include "SatelliteMonitor.h"

#include "SettingSteps.h"
#include "SkyPlot.h"

#include "common/Cp1251.h"

namespace kv::gps {

SatelliteMonitor::SatelliteMonitor()
    : plot_(kSkyPlotSize, kSkyPlotSize, QImage::Format_RGB32)
{
    plot_.fill(colour::black);
}

void SatelliteMonitor::resetBars()
{
    // Only the lengths are zeroed; colours and hints stay.
    for (Bars* bars : {&gpsBars_, &glonassBars_})
        for (BarState& b : *bars)
            b.length = 0;
}

QString SatelliteMonitor::feed(QByteArrayView bytes, const Context& context, TerminalText& terminal,
                               PositionReport& report)
{
    if (bytes.isEmpty())
        return {};
    splitter_.append(bytes);
    // Raw bytes reach the terminal only in the GNSS mode.
    if (context.terminalVisible && context.mode == ModeGnss)
        terminal.append(fromCp1251(bytes));
    // A GSV error returns from inside the loop; sentences left in the splitter wait for the next
    // read.
    while (splitter_.next()) {
        try {
            handle(context, report);
        } catch (const GsvFieldError& e) {
            return QString::fromStdString(e.what());
        }
    }
    return {};
}

void SatelliteMonitor::handle(const Context& context, PositionReport& report)
{
    const QByteArrayView address = splitter_.value(0);
    const bool gga = address == "$GPGGA" || address == "$GNGGA";
    if (context.mode == ModeRtk) {
        if (gga)
            report.takeGga(gps_, glonass_);
        else if (address == "$GPRMC" || address == "$GNRMC")
            report.takeRmc(splitter_);
    }
    if (context.terminalVisible)
        return; // the terminal covers the monitor: nothing there changes
    if (gga) {
        // Once per fix; GGA itself carries nothing the plot shows.
        if (gps_.count > 0 && gps_.count < 100) {
            drawSkyPlot(plot_, gps_, glonass_);
            ++plotRedraws_;
        }
        return;
    }
    if (address == "$GPGSA" || address == "$GLGSA" || address == "$GNGSA") {
        // A bad checksum keeps the previous DOP line.
        if (checksumOk(splitter_.sentence()))
            dop_ = QStringLiteral("PDOP = ") + QString::fromLatin1(splitter_.value(15)) + QStringLiteral(" / HDOP = ")
                + QString::fromLatin1(splitter_.value(16)) + QStringLiteral(" / VDOP = ")
                + QString::fromLatin1(splitter_.value(17));
        return;
    }
    const bool gpsGsv = address == "$GPGSV";
    if ((gpsGsv || address == "$GLGSV") && checksumOk(splitter_.sentence())) {
        // A list set aside still counts in gsvMessages_.
        if ((gpsGsv ? gpsSignals_ : glonassSignals_).take(splitter_)) {
            if (gpsGsv)
                applyGsv(splitter_, gps_, gpsBars_);
            else
                applyGsv(splitter_, glonass_, glonassBars_);
        }
        ++gsvMessages_;
    }
}

} // namespace kv::gps
