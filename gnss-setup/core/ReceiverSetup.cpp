/*
 * Runs the setup screen's logic without the screen. start reads the port, speed, receiver, rate
 * and mode from Settings.ini and the catalogue from gps.ini. Port, speed, receiver and rate
 * changes go through applyPort, which closes the port, stores the new values, reopens it and sends
 * the chosen receiver's commands. Four timers share the one serial port: tSetPort opens it once
 * after the screen shows, Timer1 feeds reads to the satellite monitor, tReopen retries a port that
 * is away, and tPOST runs the position report in RTK mode. The flags searchRunning_, monitorBusy_
 * and reportBusy_ stop nested event processing from re-entering the search, a monitor tick or a
 * report.
 */
#include "ReceiverSetup.h"

#include "ReceiverConfig.h"
#include "SettingSteps.h"
#include "UsbPorts.h"

#include "common/Cp1251.h"
#include "common/ReceiverCatalogue.h"
#include "common/InstallPath.h"
#include "common/InstallSettings.h"
#include "common/KeyCodes.h"
#include "common/Platform.h"
#include "common/ServerUrl.h"
#include "common/SignalExit.h"
#include "common/wire/UnitKey.h"
#include "common/wire/UnitPaths.h"
#include "kvLib.h"

namespace kv::gps {

namespace {

QString settingsPath()
{
    return installPath(u"\\Settings.ini");
}

QString cataloguePath()
{
    return installPath(u"\\gps.ini");
}

// Clears a flag however the scope is left.
struct FlagGuard {
    // Held by reference: the flag must outlive the guard, so each guard sits in the same scope as
    // the work it covers.
    bool& flag;
    ~FlagGuard() { flag = false; }
};

} // namespace

ReceiverSetup::ReceiverSetup(QObject* parent)
    : QObject(parent)
{
    Timer1.setInterval(kMonitorMs);
    tPOST.setInterval(kReportMs);
    tSetPort.setInterval(kSetPortMs);
    // Single shot, so the first opening happens once; onSetPortTick also stops it.
    tSetPort.setSingleShot(true);
    tReopen.setInterval(kReopenMs);
    connect(&Timer1, &QTimer::timeout, this, &ReceiverSetup::onMonitorTick);
    connect(&tReopen, &QTimer::timeout, this, &ReceiverSetup::onReopenTick);
    connect(&tPOST, &QTimer::timeout, this, &ReceiverSetup::onReportTick);
    connect(&tSetPort, &QTimer::timeout, this, &ReceiverSetup::onSetPortTick);
}

ReceiverSetup::~ReceiverSetup()
{
    // Stops every timer and closes the port even when the screen never called shutdown.
    shutdown();
}

void ReceiverSetup::changed(bool now)
{
    // Without a handler, as in tests, a change simply paints nothing.
    if (onChanged)
        onChanged(now);
}

void ReceiverSetup::start()
{
    selectedRow_ = RowPort;
    const IniDocument settings = IniFile(settingsPath()).load();
    // The CURRENT receiver number, 0 when absent, picks the catalogue entry shown first.
    catalogue_.load(IniFile(cataloguePath()).load(), settings.readInteger(u"GPS", u"CURRENT", 0));
    portName_ = settings.readString(u"CommPort", u"Port", QStringLiteral("COM4"));
    speed_ = settings.readInteger(u"CommPort", u"BaudRate", 4800);
    rateLabel_ = settings.readString(u"GPS", u"FREQ", QStringLiteral("1"));
    // With nothing stored, the defaults are COM4, 4800 baud, rate "1" and the GNSS mode; the
    // stored mode passes through validMode before use.
    mode_ = validMode(settings.readInteger(u"GPS", u"MODE", ModeGnss));

    // Who this unit is and where it reports; read once.
    const ServerSettings server = readServerSettings(settings);
    // The unit's values and the report URL are kept as CP1251 bytes, the form the report request
    // sends.
    val_ = toCp1251(server.val);
    num_ = toCp1251(server.num);
    http_.setAuthorization(wire::unitAuthorization(server.key.toLatin1()));
    reportUrl_ = toCp1251(serverScriptUrl(server.url, QString::fromLatin1(wire::kAddRtkPath)));
    http_.setCaFile(server.caFile);

    // Starts tPOST when the mode read is RTK.
    showMode();
}

void ReceiverSetup::shown()
{
    // The port opens kSetPortMs (1000 ms) later, using the name and speed start read, so the
    // screen paints before the blocking open.
    tSetPort.start();
    changed(false);
}

void ReceiverSetup::shutdown()
{
    Timer1.stop();
    tPOST.stop();
    tSetPort.stop();
    tReopen.stop();
    terminal_.clear();
    port_.close();
    monitor_.resetBars();
    catalogue_.clear();
}

void ReceiverSetup::onSetPortTick()
{
    tSetPort.stop();
    applyPort(portName_, speed_);
}

bool ReceiverSetup::applyPort(const std::optional<QString>& name, int speed)
{
    // Timers stop and the port closes first, so no monitor or reopen tick touches a port that is
    // being reopened.
    monitor_.resetBars();
    Timer1.stop();
    tReopen.stop();
    terminal_.clear();
    port_.close();

    bool opened = false;
    // A refused settings write or an invalid "#" command ends the step where
    // it happens; what was done stays done and the screen goes on.
    try {
        // The members take the new values before any write, so a refused settings write still
        // leaves them in use by the open below.
        if (name)
            portName_ = *name;
        if (speed > 0)
            speed_ = speed;
        const IniFile settings(settingsPath());
        // Only what was passed is written: stepSpeed passes no name, so only BaudRate is
        // rewritten, and stepPort passes speed 0, so only Port is.
        if (name)
            settings.writeString(u"CommPort", u"Port", portName_);
        if (speed > 0)
            settings.writeInteger(u"CommPort", u"BaudRate", speed_);
        // An immediate repaint, because the open may block.
        changed(true);

        QString why;
        // why receives the system's reason when the open fails.
        opened = port_.open(portName_, speed_, &why, settingsPath());
        if (opened) {
            if (!port_.lockNote().isEmpty())
                WriteLog(toCp1251(port_.lockNote()).constData());
            terminal_.clear();
            Timer1.start();
            portPanel_ = PanelColour::Green;
            changed(true);
            // A pause between opening and the first command.
            platform().wait(kCommandPauseMs);
            if (!sendConfiguration()) {
                changed(false);
                return true;
            }
        } else {
            portPanel_ = PanelColour::Red;
            changed(true);
            // A receiver not plugged in yet is looked for until it comes; a
            // line that cannot be set up is a setting to change.
            if (port_.failure() == SerialPort::Failure::Open && !portName_.trimmed().isEmpty())
                tReopen.start();
        }

        // Only a port that opened is "set"; for one that did not, the log
        // keeps the device it stands for and the system's reason.
        const QString line = opened ? QStringLiteral("Установлен ПОРТ: ") + portName_ + QStringLiteral(" СКОРОСТЬ: ")
                + QString::number(speed_)
                                    : QStringLiteral("Не удалось установить ПОРТ: ") + portName_ + QStringLiteral(" СКОРОСТЬ: ")
                + QString::number(speed_) + QStringLiteral(": ") + why;
        WriteLog(toCp1251(line).constData()); // a lost log line is harmless here
    } catch (const std::exception&) {
    }
    // Runs after a caught exception as well.
    changed(false);
    return opened;
}

bool ReceiverSetup::sendConfiguration()
{
    // The receiver number is read again from Settings.ini, so stepReceiver must store it before
    // calling applyPort; 0 or below sends nothing and counts as success.
    const int current = IniFile(settingsPath()).readInteger(u"GPS", u"CURRENT", 0);
    if (current <= 0)
        return true;
    const IniDocument gps = IniFile(cataloguePath()).load();
    // These entries only go to the log, one line each; the port receives configurationCommands for
    // the same receiver and rate.
    for (const QString& entry : cutCommands(gps, current, rateLabel_, true))
        WriteLog(toCp1251(cutCommandLine(entry)).constData()); // a lost log line is harmless here
    return sendCommands(port_, configurationCommands(gps, current, rateLabel_));
}

void ReceiverSetup::stepPort(int direction)
{
    const QStringList usb = usbPorts();
    // Speed 0 keeps the current speed; the name list offered is the COM names plus any USB devices
    // usbPorts returns.
    applyPort(direction > 0 ? nextPortName(portName_, usb) : previousPortName(portName_, usb), 0);
}

void ReceiverSetup::stepSpeed(int direction)
{
    applyPort(std::nullopt, steppedSpeed(speed_, direction));
}

void ReceiverSetup::stepReceiver(int direction)
{
    // An empty catalogue leaves everything as it is.
    if (catalogue_.entries().empty())
        return;
    const TGPS& entry = catalogue_.step(direction);
    // The rate goes back to "1" and is stored with the new receiver's number and name in one
    // update, before applyPort sends that receiver's commands.
    rateLabel_ = QStringLiteral("1");
    IniFile(settingsPath()).update([&](IniDocument& doc) {
        doc.writeInteger(u"GPS", u"CURRENT", entry.number);
        doc.writeString(u"GPS", u"NAME", entry.name);
        doc.writeString(u"GPS", u"FREQ", rateLabel_);
    });
    changed(true);
    applyPort(portName_, speed_);
}

void ReceiverSetup::stepRate(int direction)
{
    const std::optional<QString> label = steppedRate(catalogue_.selected().rates, rateLabel_, direction);
    // No neighbouring rate: nothing is stored and the port is not reapplied.
    if (!label)
        return;
    rateLabel_ = *label;
    IniFile(settingsPath()).writeString(u"GPS", u"FREQ", rateLabel_);
    changed(true);
    applyPort(portName_, speed_);
}

void ReceiverSetup::stepMode(int direction)
{
    // A mode change stores the mode and affects only the report timer; the port stays open.
    mode_ = steppedMode(mode_, direction);
    IniFile(settingsPath()).writeInteger(u"GPS", u"MODE", mode_);
    showMode();
}

void ReceiverSetup::showMode()
{
    // Stopped first so an RTK start begins a full interval; the row is silver until a report tick
    // colours it.
    tPOST.stop();
    modePanel_ = PanelColour::Silver;
    if (mode_ == ModeRtk)
        tPOST.start();
    changed(false);
}

bool ReceiverSetup::searchPorts()
{
    // A second search, reached through nested events, returns false at once.
    if (searchRunning_)
        return false;
    searchRunning_ = true;
    // Clears the flag on every return, including an exit request.
    FlagGuard clear{searchRunning_};
    const QStringList usb = usbPorts();
    // The search blocks the screen for minutes; a termination signal is
    // seen between two steps, and the program ends with the port closed.
    for (qsizetype i = 0; i < kSearchPorts + usb.size() && !exitRequested(); ++i) {
        if (!applyPort(nextPortName(portName_, usb), 0))
            continue;
        for (const int baud : kSpeeds) {
            if (exitRequested())
                return false;
            // No name, so only the speed is rewritten and the same port is reopened at each speed.
            applyPort(std::nullopt, baud);
            platform().wait(kSearchListenMs);
            const QByteArray heard = port_.read(SatelliteMonitor::kReadBytes, kReadTimeoutMs);
            const qsizetype at = heard.indexOf("$G");
            // "$G" with at least one byte after it counts as NMEA, e.g. "xx$GP" gives at = 2 and 4
            // < 5; the port stays open at that speed.
            if (at >= 0 && at + 2 < heard.size())
                return true;
        }
    }
    return false;
}

QStringList ReceiverSetup::usbPorts() const
{
    // A [Ports] section in Settings.ini turns USB listing off.
    if (IniFile(settingsPath()).load().hasSection(u"Ports"))
        return {};
    return usbSerialPorts(deviceRoot_);
}

void ReceiverSetup::toggleTerminal()
{
    if (terminalVisible_) {
        terminalVisible_ = false;
    } else {
        // Opening empties the terminal so it starts with new text; hiding keeps what was there.
        terminal_.clear();
        terminalVisible_ = true;
    }
    changed(false);
}

ReceiverSetup::Key ReceiverSetup::keyDown(int vk)
{
    if (vk == VK_ESCAPE) {
        // Escape is honoured even during a search and clears the flag, so later keys are no longer
        // ignored.
        searchRunning_ = false;
        return Key::Close;
    }
    // Keys that arrive during a search through nested events do nothing.
    if (searchRunning_)
        return Key::Ignored;
    switch (vk) {
    case '2':
        // Keys 2 and 3 move the selection up and down within RowPort..RowMode; 4 and 5 act as the
        // left and right arrows.
        if (selectedRow_ > RowPort)
            --selectedRow_;
        changed(false);
        return Key::Handled;
    case '3':
        if (selectedRow_ < RowMode)
            ++selectedRow_;
        changed(false);
        return Key::Handled;
    case '4':
        arrow(selectedRow_, -1);
        return Key::Handled;
    case '5':
        arrow(selectedRow_, +1);
        return Key::Handled;
    case '6':
        // Restores COM4 at 4800 and stores both.
        applyPort(QStringLiteral("COM4"), 4800);
        return Key::Handled;
    case 'C':
        toggleTerminal();
        return Key::Handled;
    case 'F':
        searchPorts();
        return Key::Handled;
    default:
        return Key::Ignored;
    }
}

void ReceiverSetup::arrow(int row, int direction)
{
    switch (row) {
    case RowPort:
        // The screen may call arrow directly, so port and speed check the search flag here too;
        // the other rows do not.
        if (!searchRunning_)
            stepPort(direction);
        break;
    case RowSpeed:
        if (!searchRunning_)
            stepSpeed(direction);
        break;
    case RowReceiver:
        stepReceiver(direction);
        break;
    case RowRate:
        stepRate(direction);
        break;
    case RowMode:
        stepMode(direction);
        break;
    default:
        break;
    }
}

void ReceiverSetup::onMonitorTick()
{
    // A nested tick (while an error box or a request lets events run) does nothing.
    if (monitorBusy_)
        return;
    monitorBusy_ = true;
    FlagGuard clear{monitorBusy_};
    // At most kReadBytes, waiting at most kReadTimeoutMs (10 ms).
    const QByteArray bytes = port_.read(SatelliteMonitor::kReadBytes, kReadTimeoutMs);
    QString error;
    if (!bytes.isEmpty()) {
        // Returns the text of a malformed GSV field, empty otherwise.
        error = monitor_.feed(bytes, {terminalVisible_, mode_}, terminal_, report_);
        changed(false);
    }
    // Checked after feeding, so bytes read before the loss are still handled.
    if (port_.lost())
        loseReceiver();
    // Shown last, with monitorBusy_ still set, so ticks that run while the box is up return at
    // once.
    if (!error.isEmpty())
        platform().reportError(error);
}

void ReceiverSetup::loseReceiver()
{
    const QString line = QStringLiteral("Связь с приемником GNSS потеряна: ПОРТ: ") + portName_ + QStringLiteral(": ")
        + port_.lostReason();
    Timer1.stop();
    port_.close();
    monitor_.resetBars();
    portPanel_ = PanelColour::Red;
    WriteLog(toCp1251(line).constData()); // a lost log line is harmless here
    // Retries every kReopenMs with the same name and speed until onReopenTick succeeds.
    tReopen.start();
    changed(false);
}

void ReceiverSetup::onReopenTick()
{
    // A search or a report request has the port in hand; the next tick tries.
    if (searchRunning_ || reportBusy_ || port_.isOpen())
        return;
    // No reason is collected: a failed retry is silent.
    if (!port_.open(portName_, speed_, nullptr, settingsPath()))
        return; // still away: nothing new to log
    tReopen.stop();
    terminal_.clear();
    Timer1.start();
    portPanel_ = PanelColour::Green;
    const QString line = QStringLiteral("Приемник GNSS подключен: ПОРТ: ") + portName_ + QStringLiteral(" СКОРОСТЬ: ")
        + QString::number(speed_);
    WriteLog(toCp1251(line).constData());
    if (!port_.lockNote().isEmpty())
        WriteLog(toCp1251(port_.lockNote()).constData());
    changed(true);
    // A receiver that lost its power lost the settings it was sent.
    try {
        platform().wait(kCommandPauseMs);
        // The result is ignored, and exceptions are swallowed, so the screen goes on.
        sendConfiguration();
    } catch (const std::exception&) {
    }
    changed(false);
}

void ReceiverSetup::onReportTick()
{
    // The request lets window events run; a tick due meanwhile is dropped.
    if (reportBusy_)
        return;
    reportBusy_ = true;
    // Tells the screen a request started and, when the function returns after the terminal text
    // and repaint, that it ended.
    struct Running {
        const std::function<void(bool)>& notify;
        explicit Running(const std::function<void(bool)>& n) : notify(n) { if (notify) notify(true); }
        ~Running() { if (notify) notify(false); }
    } running{onReportRunning};
    PositionReport::Outcome outcome;
    {
        // reportBusy_ is cleared as soon as the request returns, before logging and painting.
        FlagGuard clear{reportBusy_};
        // The receiver counts as ready only while the port row is green.
        outcome = report_.run(portPanel_ == PanelColour::Green, http_, reportUrl_, val_, num_);
    }
    if (outcome.requested) {
        if (outcome.detail.isEmpty()) {
            loggedFailure_.clear();
        } else if (outcome.detail != loggedFailure_) {
            loggedFailure_ = outcome.detail;
            const QString line = QStringLiteral("Ошибка отправки сообщения: ")
                + serverUrlForDisplay(fromCp1251(reportUrl_)) + QStringLiteral(": ") + outcome.detail;
            WriteLog(toCp1251(line).constData()); // a lost log line is harmless here
        }
    }
    // A mode change while the request ran has painted the row already.
    if (tPOST.isActive())
        modePanel_ = outcome.colour;
    terminal_.replace(outcome.text);
    changed(false);
}

} // namespace kv::gps
