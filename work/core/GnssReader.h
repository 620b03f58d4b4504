#pragma once
// The GNSS reader: owns the receiver's serial port, sends the receiver its
// configuration at start, then on every 10 ms tick reads what arrived, cuts
// out every complete NMEA sentence and stores RMC and GGA fields into aView.
// Every valid RMC hands over to the fix pipeline unless the reader is
// falling behind: a newer RMC already waits behind it in the buffer.
//
// A USB receiver delivers each second's sentences (1.5 to 4 KB) at once, so
// a tick takes what the port holds, up to the buffer's room, and handles all
// of it: at most 16 KB of text and, since only the newest RMC of a tick is
// not stale, at most one fix.
//
// A receiver that goes away (a USB plug knocked loose: the line hangs up or
// fails) is let go at once: the port is closed, the loss logged, "НЕТ СИГНАЛА
// ОТ GNSS ПРИЕМНИКА" shown and the receiver's tiles blanked; the tick then
// only tries to open the same port name again every few seconds. A receiver
// missing at start is looked for the same way. When it is back, it gets its
// configuration again and recording goes on into the same field.
#include "NmeaBuffer.h"

#include "common/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <string_view>

namespace kv::work {

class FieldWork;

class GnssReader {
public:
    static constexpr int kReadMax = 1500;     // bytes per read at least (more while the buffer has room)
    static constexpr int kReadTimeoutMs = 10;
    static constexpr int kNoDataTicks = 200;  // about 2 s of empty ticks
    static constexpr int kFailWaitMs = 3000;
    static constexpr int kStepWaitMs = 1000;
    static constexpr int kCommandWaitMs = 100;
    static constexpr int kReopenMs = 3000;    // between attempts to open a receiver that is gone

    explicit GnssReader(FieldWork& work);

    // Settings (start-up stage "Поиск GPS приемника...").
    QString PortName;
    int BaudRate = 0;

    // Reader state.
    bool ReadBusy = false;
    int NoDataCount = 0;
    int RmcCount = 0;
    double RmcTime = 0;      // hhmmss.ss as a number
    double RmcCountTime = 0; // RmcTime at the last FREQ update
    bool RmcValid = false;
    // RMC and GGA sentences dropped for a field that is not a number or not
    // a possible value; shown with the sentence in the debug labels.
    int BadFieldCount = 0;
    // The receiver's line was lost and nothing has come from it since: what
    // it last said of speed, fix quality, rate, HDOP, date and time is no
    // longer true (the tiles show those blank).
    bool ReceiverLost = false;

    // Back to the start values (the reader window's creation); also clears
    // the fix state.
    void reset();

    void StartGnss();
    void StopGnss();
    // One tick. The timer's handler is tGPSreadTimer.
    void PollGnss();
    // PollGnss with bytes already read from the port; portDropped is what
    // the port layer threw away since the last tick (it could not keep up).
    void PollWith(QByteArrayView received, qint64 portDropped = 0);
    // The 10 ms timer: a tick unless one is still running (nested redraws).
    void tGPSreadTimer()
    {
        if (timerEnabled_ && !ReadBusy)
            PollGnss();
    }
    bool timerEnabled() const { return timerEnabled_; }
    // The port is closed and opened again by name every kReopenMs.
    bool waitingForReceiver() const { return reopening_; }

    // One read of what the port holds, up to the buffer's room (at least
    // 1500 bytes); empty when nothing came or it failed.
    QByteArray ReadPort();
    // Writes the bytes and waits 100 ms; write errors are ignored.
    void SendCommand(const QByteArray& bytes);

    // Stores one field into entry `entry` of aView. DATE, TIME and PDOP take
    // the text; the others a number with "," as separator (SPEED in knots
    // becomes km/h). False when the field is not a number (Value is then 0).
    bool SetViewFromField(int entry, std::string_view field);

    const NmeaBuffer& buffer() const { return buffer_; }
    bool portOpen() const { return port_.isOpen(); }
    const SerialPort& port() const { return port_; }
    // RMC sentences skipped as stale (a newer one waited) since the start.
    qint64 staleFixes() const { return staleFixes_; }

private:
    void handleSentence();
    bool handleRmc();
    void handleGga();
    void setTimer(bool on);
    // Sends the chosen receiver's commands from gps.ini; at start with the
    // splash messages and pauses, on a receiver's return without them.
    void configureReceiver(bool atStart);
    void loseReceiver();
    void reopen();
    void logPort(const QString& line);
    void debugLabel(int n, const QString& text);
    // Debug label n: the sentence, with the count of dropped ones.
    void sentenceLabel(int n, bool dropped);

    FieldWork& work_;
    SerialPort port_;
    NmeaBuffer buffer_;
    bool timerEnabled_ = false;
    bool reopening_ = false;
    qint64 nextOpenTick_ = 0; // ms, platform tick count
    qint64 staleFixes_ = 0;
};

} // namespace kv::work
