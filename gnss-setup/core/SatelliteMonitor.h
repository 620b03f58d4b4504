#pragma once
// The satellite monitor: what each read of the port does to the receive
// buffer, the satellite tables, the signal bars, the DOP line, the sky plot,
// the terminal text and, in the RTK mode, the position report.
#include "NmeaSplitter.h"
#include "PositionReport.h"
#include "SatelliteTables.h"
#include "TerminalText.h"

#include <QImage>
#include <QString>

namespace kv::gps {

class SatelliteMonitor {
public:
    // At most per tick: a modern receiver's whole second (a USB receiver
    // sends it at once), not a slice of it that leaves the rest to age;
    // 80 KB a second at the 100 ms tick.
    static constexpr int kReadBytes = 8192;

    SatelliteMonitor();

    struct Context {
        bool terminalVisible = false; // the terminal covers the monitor
        int mode = 0;                 // operating mode (SettingSteps.h)
    };

    // Handles the bytes of one read. Returns an error text when a GSV field
    // was malformed: the tick ends there and the bytes after that sentence
    // wait for the next read that brings bytes.
    QString feed(QByteArrayView bytes, const Context& context, TerminalText& terminal, PositionReport& report);

    // Closing the port empties the bars; tables, counts, DOP and plot stay.
    void resetBars();

    const SatelliteTable& gps() const { return gps_; }
    const SatelliteTable& glonass() const { return glonass_; }
    const Bars& gpsBars() const { return gpsBars_; }
    const Bars& glonassBars() const { return glonassBars_; }
    const QString& dopText() const { return dop_; }
    const QImage& skyPlot() const { return plot_; }
    int plotRedraws() const { return plotRedraws_; }
    // GPS and GLONASS GSV messages handled: taken into a table, or set aside
    // as another signal's list of the same satellites.
    int gsvMessages() const { return gsvMessages_; }
    const NmeaSplitter& splitter() const { return splitter_; }

private:
    void handle(const Context& context, PositionReport& report);

    NmeaSplitter splitter_;
    SatelliteTable gps_;
    SatelliteTable glonass_;
    Bars gpsBars_;
    Bars glonassBars_;
    GsvSignalChoice gpsSignals_;
    GsvSignalChoice glonassSignals_;
    QString dop_ = QStringLiteral("PDOP / HDOP / VDOP");
    QImage plot_;
    int plotRedraws_ = 0;
    int gsvMessages_ = 0;
};

} // namespace kv::gps
