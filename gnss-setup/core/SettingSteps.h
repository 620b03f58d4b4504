#pragma once
// The arrow steps of the setup rows: port names, port speeds, output rates
// and the operating mode, each as a pure function of the value now shown.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kv::gps {

// Port speeds offered, in baud, in the order the arrows step through them.
inline constexpr std::array<int, 6> kSpeeds{4800, 9600, 19200, 38400, 57600, 115200};

// Operating modes of the setup program.
enum Mode : int { ModeGnss = 0, ModeRtk = 1, ModeRover = 2 };

// The number after the first three characters of a port name ("COM12" is 12);
// 0 when that part is not a decimal number, so such a name steps like COM0.
int portNumber(const QString& portName);

// Right arrow: COM1 after COM29 (or anything above), else the next number.
QString nextPortName(const QString& portName);
// Left arrow: COM9 from COM1 (or anything below), else the previous number.
QString previousPortName(const QString& portName);

// The same with the USB devices found (usbPorts): they follow COM29, in
// their order, and COM1 follows the last of them; the left arrow walks them
// back to COM29.
QString nextPortName(const QString& portName, const QStringList& usbPorts);
QString previousPortName(const QString& portName, const QStringList& usbPorts);

// One place forward (direction > 0) or back in kSpeeds, wrapping at both
// ends; a speed not in the list counts as its first place.
int steppedSpeed(int currentBaud, int direction);

// The rate label one place forward or back from the label shown (its last
// match in the list, the first place when absent), wrapping at both ends.
// nullopt when the receiver has no rate labels: the arrows then do nothing.
std::optional<QString> steppedRate(const QStringList& rates, const QString& shown, int direction);

// Mode one down or up, held within GNSS..ROVER (no wrap).
int steppedMode(int mode, int direction);

// A stored mode outside 0..2 is taken as the nearest valid one.
int validMode(int mode);

// "GNSS", "RTK", "ROVER".
QString modeText(int mode);

} // namespace kv::gps
