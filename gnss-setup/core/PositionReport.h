#pragma once
// The position report of the RTK mode: the values captured from the latest
// RMC sentence and the satellite summaries, posted to the server's
// trek_addRtk.php once a second.
#include "SatelliteTables.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace kv {
class HttpClient;
}

namespace kv::gps {

class NmeaSplitter;

enum class PanelColour { Silver, Green, Red };

class PositionReport {
public:
    // Takes the values of an RMC sentence ("$GPRMC" or "$GNRMC").
    void takeRmc(const NmeaSplitter& rmc);
    // Rebuilds both summaries from the tables as they are now (at each GGA).
    void takeGga(const SatelliteTable& gps, const SatelliteTable& glonass);

    // "$GPGSV" / "$GLGSV", then ",PRN,elevation,azimuth,SNR" for each entry
    // up to the count (at most 16) whose PRN is above 0, then ",*" and the
    // number of satellites appended (two digits at least) and ";".
    static QByteArray summary(QByteArrayView head, const SatelliteTable& table);

    // The form fields of the request, in the order the server reads them.
    std::vector<std::pair<QByteArray, QByteArray>> fields(const QByteArray& val, const QByteArray& num) const;

    struct Outcome {
        PanelColour colour = PanelColour::Silver; // of the mode row
        QString text;                             // replaces the terminal text
        bool requested = false;                   // a request was made
        // A failed request: what went wrong, on one line (a server that
        // moved: its status and the address it points to). The terminal
        // shows it below the failure message; empty otherwise.
        QString detail;
    };
    // The detail is cut to this many characters: the address of a moved
    // server is the server's text, and a line of the log has to stay a line.
    static constexpr qsizetype kDetailChars = 300;
    // One report: nothing is sent without an open port or a valid fix.
    Outcome run(bool portReady, HttpClient& http, const QByteArray& url, const QByteArray& val,
                const QByteArray& num) const;

    const QByteArray& rmcText() const { return rmcText_; }
    const QByteArray& status() const { return status_; }
    const QByteArray& latitude() const { return latitude_; }
    const QByteArray& longitude() const { return longitude_; }
    const QByteArray& date() const { return date_; }
    const QByteArray& time() const { return time_; }
    const QByteArray& gpsSummary() const { return gpsSummary_; }
    const QByteArray& glonassSummary() const { return glonassSummary_; }

    // RMC ddmmyy as dd.mm.20yy, hhmmss(.ss) as hh:mm:ss; a field shorter
    // than six characters gives an empty value.
    static QByteArray dateValue(QByteArrayView ddmmyy);
    static QByteArray timeValue(QByteArrayView hhmmss);

private:
    QByteArray rmcText_;
    QByteArray status_;
    QByteArray latitude_;
    QByteArray longitude_;
    QByteArray date_;
    QByteArray time_;
    QByteArray gpsSummary_;     // empty until the first GGA
    QByteArray glonassSummary_;
};

// The messages of the report, as the terminal shows them.
namespace report {
inline const QString noSignal = QStringLiteral(">>postToHTTP: Нет сигнала с GNSS приемника.");
inline const QString noFix = QStringLiteral(">>postToHTTP: Не определено местоположение (статус GNSS = V).");
inline const QString sent = QStringLiteral(">>postToHTTP: Информация передана успешно.");
inline const QString failed = QStringLiteral(">>postToHTTP: Ошибка отправки сообщения.");
} // namespace report

} // namespace kv::gps
