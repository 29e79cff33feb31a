/*
 * Turns SIGTERM into an ordinary callback run from the event loop. The constructor opens a socket
 * pair and installs a handler that writes to end 0; a notifier on end 1 then starts readSignal,
 * which empties the socket and runs the callback. The pair is shared by the whole process, so a
 * second instance made while one is watching returns early and has no notifier.
 */
#include "platform/desktop/termination_signal.h"

#include "platform/logging/log_util.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velora {

namespace {

// The socket pair of the one watcher installed; -1 when none.
int signalSockets[2] = {-1, -1};

void onSigterm(int) {
    const char byte = 1;
    // Only async-signal-safe calls here.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

}  // namespace

TerminationSignal::TerminationSignal(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate)) {
    if (signalSockets[0] >= 0) {
        Log::w(QStringLiteral("SIGTERM 已有处理"));
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        Log::w(QStringLiteral("SIGTERM 处理安装失败"));
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
        Log::w(QStringLiteral("SIGTERM 处理安装失败"));
        return;
    }
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::readSignal);
}

TerminationSignal::~TerminationSignal() {
    // Without a notifier this instance does not own the sockets, which may belong to another
    // watcher.
    if (!notifier_) return;
    struct sigaction action {};
    // The default action returns before the sockets close, so the handler is not left installed
    // over closed descriptors.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TerminationSignal::readSignal() {
    char bytes[16];
    // Signals that arrive close together collapse into one callback; the non-blocking socket ends
    // the loop once it is empty.
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
    if (onTerminate_) onTerminate_();
}

}  // namespace velora
