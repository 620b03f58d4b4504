#pragma once
// Reading track files fast and without a heap string per line: a buffered
// line reader, the split of a record into its ";" fields, and numbers read
// and written in the suite's forms straight from and into char buffers.
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace kv::calendar {

// Lines of a file, one at a time, as views into an internal buffer that stay
// valid until the next call. A line ends at LF; a CR before it is dropped.
class TrackLineReader {
public:
    explicit TrackLineReader(const QString& path);
    ~TrackLineReader();
    TrackLineReader(const TrackLineReader&) = delete;
    TrackLineReader& operator=(const TrackLineReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // False at the end of the file. A read error also ends the lines and
    // sets failed().
    bool next(std::string_view& line);
    // The line just returned had its line end (only a last line may lack it).
    bool terminated() const { return terminated_; }
    bool failed() const { return failed_; }

private:
    bool fill();

    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    std::size_t begin_ = 0; // first unread byte
    std::size_t end_ = 0;   // one past the last byte read
    bool eof_ = false;
    bool terminated_ = true;
    bool failed_ = false;
};

// The first line of every track file, without its line end.
constexpr std::string_view kTrackHeader = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;"
                                          "C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;";

// Without leading and trailing blanks and control characters.
std::string_view trimmed(std::string_view line);

// A trimmed line that is a record: it begins with "$".
inline bool isRecord(std::string_view trimmedLine) { return !trimmedLine.empty() && trimmedLine.front() == '$'; }

// A record cut short by a power failure while it was being appended: the
// file's last line, without its line end, cut before the ";" that ends its
// last value (a cut in the closing "*00" loses nothing). Readers leave it out.
bool isTornTail(std::string_view trimmedLine, bool terminated);

// A line every reader of the calendar takes as a track point: a record that
// is not a torn tail. The export, the measured areas and the measurement
// list all ask this, so they agree on which records a track holds.
inline bool isTrackRecord(std::string_view trimmedLine, bool terminated)
{
    return isRecord(trimmedLine) && !isTornTail(trimmedLine, terminated);
}

// Fields 0 to 20 of a record split at every ";" (field 0 is "$GBASE");
// fields beyond 20 are dropped, missing ones are empty.
constexpr int kRecordFields = 21;
using TrackFields = std::array<std::string_view, kRecordFields>;
void splitRecord(std::string_view line, TrackFields& fields);
// Field index alone (empty when the record is shorter).
std::string_view recordField(std::string_view line, int index);

// Field numbers of a record.
namespace field {
constexpr int LAT = 5;     // ddmm.mmmm, "," decimal
constexpr int LONG = 6;    // dddmm.mmmm
constexpr int HEIGHT = 7;  // metres, copied as text
constexpr int UTM_X = 8;   // easting, metres
constexpr int UTM_Y = 9;   // northing, metres
constexpr int AZIMUT = 10; // gons
constexpr int WIDTH = 15;  // working width, metres
constexpr int FILL = 16;   // 1 while spraying
constexpr int SQUARE = 18; // measurement number, 0 for none
} // namespace field

// A real in the suite's form ("," decimal, optional sign and exponent); the
// same values and the same refusals as kv::parseReal, without allocating.
std::optional<double> readReal(std::string_view text);
// A 32-bit integer, decimal or "0x" hexadecimal; as kv::parseInteger.
std::optional<int> readInteger(std::string_view text);

} // namespace kv::calendar
