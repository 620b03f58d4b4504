// port-helper: the other programs of the serial-port tests, as real processes.
//   port-helper hold DEVICE      holds the device as the suite's programs do
//   port-helper hold-qt DEVICE   holds the device through Qt's serial layer,
//                                which keeps a lock file (LCK..<name> in
//                                /var/lock) and leaves it when killed: what
//                                a killed program of that kind leaves behind
//   port-helper open DEVICE      opens it as the suite does; prints the note
//                                of a lock taken over, or why it failed
#include "common/SerialPort.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    const QString device = QString::fromLocal8Bit(argv[2]);
    auto hold = [] {
        std::printf("held\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    if (std::strcmp(argv[1], "hold") == 0) {
        kv::SerialPort port;
        QString why;
        if (!port.open(device, 4800, &why)) {
            std::printf("failed: %s\n", why.toLocal8Bit().constData());
            return 1;
        }
        hold();
    }
    if (std::strcmp(argv[1], "hold-qt") == 0) {
        QSerialPort port;
        port.setPortName(device);
        if (!port.open(QIODevice::ReadWrite)) {
            std::printf("failed: %s\n", port.errorString().toLocal8Bit().constData());
            return 1;
        }
        hold();
    }
    if (std::strcmp(argv[1], "open") == 0) {
        kv::SerialPort port;
        QString why;
        const bool ok = port.open(device, 4800, &why);
        std::printf("%s\n", (ok ? port.lockNote() : why).toLocal8Bit().constData());
        return ok ? 0 : 1;
    }
    return 2;
}
