#include "SignalExit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;

void onSignal(int)
{
    g_requested = 1;
    const char c = 1;
    // Only async-signal-safe calls here: the event loop does the rest.
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}

} // namespace

void installSignalExit(std::function<void()> onFirst)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    auto count = std::make_shared<int>(0);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onFirst = std::move(onFirst), count] {
        char buf[16];
        [[maybe_unused]] const auto n = ::read(g_pipe[0], buf, sizeof buf);
        if ((*count)++ == 0 && onFirst)
            onFirst();
        else
            QCoreApplication::exit(1);
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool exitRequested()
{
    return g_requested != 0;
}

int closeModalWidgets()
{
    int closed = 0;
    while (QWidget* w = QApplication::activeModalWidget()) {
        // A dialog is rejected (a message box then ends its own loop); a
        // widget that refuses to go ends the loop rather than spin on it.
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
        if (QApplication::activeModalWidget() == w)
            break;
        ++closed;
    }
    return closed;
}

} // namespace kv
