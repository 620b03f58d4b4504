#pragma once
// The satellites in view of one system (GPS with SBAS, or GLONASS) as the
// GSV messages list them, and the signal bars that show them.
#include <QColor>
#include <QString>
#include <array>
#include <stdexcept>

namespace kv::gps {

class NmeaSplitter;

inline constexpr int kTablePlaces = 16; // satellites kept and bars shown per system

struct Satellite {
    int prn = 0;
    int elevation = 0; // degrees above the horizon
    int azimuth = 0;   // degrees clockwise from true north
    int snr = 0;       // dB-Hz; 0 = not tracked
};

struct SatelliteTable {
    std::array<Satellite, kTablePlaces> entries{};
    int count = 0; // satellites in view, from the last GSV message
};

// One signal bar (a gauge 0..100).
struct BarState {
    QColor colour = Qt::black;
    int length = 0;    // 0..100
    QString hint;      // PRN of the last tracked satellite shown
    bool hintOn = false;
};
using Bars = std::array<BarState, kTablePlaces>;

// Colours of the screen.
namespace colour {
inline const QColor green{0, 128, 0};
inline const QColor yellow{255, 255, 0};
inline const QColor red{255, 0, 0};
inline const QColor black{0, 0, 0};
inline const QColor white{255, 255, 255};
inline const QColor silver{192, 192, 192};
inline const QColor grey{128, 128, 128};
inline const QColor title{0, 128, 192};   // caption, version line, highlighted row
inline const QColor gaugeBack{56, 56, 56};
} // namespace colour

// 1-32 green (GPS), 33-64 yellow (SBAS), 65-96 red (GLONASS), else black.
QColor satelliteColour(int prn);

// Shows one table entry on a bar.
void showOnBar(BarState& bar, const Satellite& entry);

// A GSV field that is not a decimal integer.
class GsvFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receivers of NMEA 4.10 and later list a system's satellites once per
// signal they track (GPS L1 C/A, then L2C or L5; GLONASS L1 OF, then L2 OF),
// each list paged from 1, with the signal id after the last satellite. The
// lists name the same satellites; stored into one table page by page, the
// second would overwrite the first one's count and first places and leave a
// mix of both. A table therefore takes one list: that of the lowest signal
// id the receiver currently sends (1: the L1 civil signal, which every
// satellite in view transmits and receivers list first), and sets the
// others aside. A message without a signal id is always taken.
class GsvSignalChoice {
public:
    // True when the message (checksum tested) goes into the table.
    bool take(const NmeaSplitter& message);

private:
    // One bit per signal id (0 to 15) whose page 1 came in the current round
    // of lists and in the round before; a round ends when a signal's page 1
    // comes again. Two rounds, so a signal the receiver no longer sends is
    // dropped after a second, and the choice does not depend on which list
    // the reading happened to start in.
    quint16 round_ = 0;
    quint16 previousRound_ = 0;
    int chosen_ = -1; // none until a page 1 came
};

// The signal id of a GSV message: one hexadecimal digit in the field after
// the last satellite; -1 when the message carries none.
int gsvSignalId(const NmeaSplitter& message);

// Stores one GSV message (already split, checksum tested) into its system's
// table and refreshes the four bars of the message's places. Throws
// GsvFieldError on a field that is not a decimal integer; the table may then
// hold the satellites stored before that field.
void applyGsv(const NmeaSplitter& message, SatelliteTable& table, Bars& bars);

} // namespace kv::gps
