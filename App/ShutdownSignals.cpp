#include "App/ShutdownSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <QSocketNotifier>

#include "Core/Common/AppLog.h"

namespace vc::app {

namespace {

// The write end of the pipe, and whether a signal came, for the handler.
volatile std::sig_atomic_t writeEnd = -1;
volatile std::sig_atomic_t received = 0;

extern "C" void OnShutdownSignal(int signal) {
    const int saved = errno;
    if (received) {
        // Asked again while the first request is handled: the default action, now.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    } else {
        received = 1;
        const unsigned char number = static_cast<unsigned char>(signal);
        if (writeEnd >= 0) {
            [[maybe_unused]] const ssize_t ignored = ::write(writeEnd, &number, 1);
        }
    }
    errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void(int)> request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("No se pudo preparar la atención a las señales de cierre: ") +
                                 std::strerror(errno));
    received = 0;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction action = {};
    action.sa_handler = &OnShutdownSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &oldTerm_);
    ::sigaction(SIGHUP, &action, &oldHup_);
}

ShutdownSignals::~ShutdownSignals() {
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGHUP, &oldHup_, nullptr);
    writeEnd = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void ShutdownSignals::Read() {
    unsigned char number = 0;
    int signal = 0;
    while (::read(pipe_[0], &number, 1) == 1) signal = number;
    if (signal == 0) return;
    core::common::AppLog::Info(std::string("Señal de cierre recibida: ") + (signal == SIGHUP ? "SIGHUP" : "SIGTERM"));
    if (request_) request_(signal);
}

}  // namespace vc::app
