#pragma once
// The setup program's state and everything its screen does, without the
// screen: the five setting rows, the apply step that reopens the port and
// configures the receiver, the port search, the monitor tick and the
// position report tick. The screen shows this state and forwards its
// events; tests drive it directly.
#include "GpsCatalogue.h"
#include "PositionReport.h"
#include "SatelliteMonitor.h"
#include "TerminalText.h"

#include "common/HttpClient.h"
#include "common/SerialPort.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace kv::gps {

class ReceiverSetup : public QObject {
    Q_OBJECT

public:
    static constexpr int kRowCount = 5;        // port, speed, receiver, rate, mode
    static constexpr int kMonitorMs = 100;     // Timer1
    static constexpr int kReportMs = 1000;     // tPOST
    static constexpr int kSetPortMs = 1000;    // tSetPort, once after the screen shows
    static constexpr int kSearchPorts = 29;
    static constexpr int kSearchListenMs = 1000;
    static constexpr int kReadTimeoutMs = 10;
    static constexpr int kReopenMs = 3000;     // tReopen: a receiver gone or not there yet

    enum Row { RowPort = 0, RowSpeed, RowReceiver, RowRate, RowMode };
    enum class Key { Ignored, Handled, Close };

    explicit ReceiverSetup(QObject* parent = nullptr);
    ~ReceiverSetup() override;

    // Program start: catalogue, settings, mode (the report timer in RTK).
    void start();
    // The screen is showing: the port opens a second later.
    void shown();
    // Program end: monitor stopped, terminal cleared, port closed, bars empty.
    void shutdown();

    // A key-down with its virtual key code.
    Key keyDown(int vk);
    // The left (direction < 0) or right arrow of a row.
    void arrow(int row, int direction);

    // The apply step: reopens the port with an optional new name and speed
    // (0 or below keeps the speed), stores them, configures the receiver and
    // logs the port. True when the port opened and was set up.
    bool applyPort(const std::optional<QString>& name, int speed);

    void stepPort(int direction);
    void stepSpeed(int direction);
    void stepReceiver(int direction);
    void stepRate(int direction);
    void stepMode(int direction);
    // Tries COM1..COM29 and the USB devices found (from the port after the
    // current one) at every speed until one answers with NMEA. True when one did.
    bool searchPorts();
    // The USB serial devices the port row and the search offer besides the
    // COM names: none when Settings.ini maps ports in [Ports] (the dealer
    // chose the names), else those under the device folder.
    QStringList usbPorts() const;
    // The device folder looked in ("/dev"); tests point it elsewhere.
    void setDeviceRoot(const QString& root) { deviceRoot_ = root; }
    void toggleTerminal();

    // Timer handlers, public so tests can tick without waiting.
    void onMonitorTick();
    void onReportTick();
    void onSetPortTick();
    // A receiver whose line was lost, or that was not there when its port
    // was applied, is looked for again under the same name and speed.
    void onReopenTick();

    // State the screen shows.
    const QString& portName() const { return portName_; }
    int speed() const { return speed_; }
    QString receiverName() const { return catalogue_.selected().name; }
    const QString& rateLabel() const { return rateLabel_; }
    int mode() const { return mode_; }
    PanelColour portPanel() const { return portPanel_; }
    PanelColour modePanel() const { return modePanel_; }
    int selectedRow() const { return selectedRow_; }
    bool searchRunning() const { return searchRunning_; }
    bool terminalVisible() const { return terminalVisible_; }
    bool reportRunning() const { return reportBusy_; }
    // The exit key while a report waits for the server: end the request.
    void cancelReport() { http_.cancel(); }
    const GpsCatalogue& catalogue() const { return catalogue_; }
    const SatelliteMonitor& monitor() const { return monitor_; }
    const PositionReport& report() const { return report_; }
    const TerminalText& terminal() const { return terminal_; }
    bool portOpen() const { return port_.isOpen(); }

    const QByteArray& reportUrl() const { return reportUrl_; }

    // The screen's refresh: `now` asks for an immediate repaint, because a
    // blocking step follows.
    std::function<void(bool now)> onChanged;
    // A report request starts (true) and has ended and been shown (false):
    // the screen holds the keys and touches of that time until the end.
    std::function<void(bool running)> onReportRunning;

    QTimer Timer1;   // monitor reading
    QTimer tPOST;    // position report
    QTimer tSetPort; // first opening of the port
    QTimer tReopen;  // the port again while its receiver is away

private:
    void changed(bool now);
    void showMode();
    bool sendConfiguration();
    void loseReceiver();

    GpsCatalogue catalogue_;
    SatelliteMonitor monitor_;
    PositionReport report_;
    TerminalText terminal_;
    SerialPort port_;
    HttpClient http_;

    QString portName_ = QStringLiteral("COM4");
    int speed_ = 4800;
    QString rateLabel_ = QStringLiteral("1");
    int mode_ = 0;
    PanelColour portPanel_ = PanelColour::Silver;
    PanelColour modePanel_ = PanelColour::Silver;
    int selectedRow_ = 0;
    bool searchRunning_ = false;
    bool terminalVisible_ = false;
    bool monitorBusy_ = false;
    bool reportBusy_ = false;

    // The failure of the report last written to the log: a server that stays
    // away is logged once, not every second; a success clears it.
    QString loggedFailure_;

    QString deviceRoot_ = QStringLiteral("/dev");
    QByteArray reportUrl_;
    QByteArray val_;
    QByteArray num_;
};

} // namespace kv::gps
