#include "App/ShutdownSignals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <QSocketNotifier>

#include "Core/Common/AppLog.h"

namespace vc::app {

namespace {

// The write end of the pipe, the grace, and when the first signal came (CLOCK_MONOTONIC in
// milliseconds, 0 before), for the handler.
volatile std::sig_atomic_t writeEnd = -1;
std::atomic<std::int64_t> graceMs{0};
std::atomic<std::int64_t> firstAtMs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t MonotonicMs() {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;  // never 0
}

extern "C" void OnShutdownSignal(int signal) {
    const int saved = errno;
    const std::int64_t now = MonotonicMs();
    std::int64_t first = 0;
    if (!firstAtMs.compare_exchange_strong(first, now) && now - first >= graceMs.load()) {
        // Asked again long after the first request: the default action, now.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    } else if (writeEnd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t ignored = ::write(writeEnd, &number, 1);
    }
    errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void(int)> request, QObject* parent, std::chrono::milliseconds grace,
                                 AtEnd atEnd)
    : QObject(parent), request_(std::move(request)), atEnd_(atEnd) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("No se pudo preparar la atención a las señales de cierre: ") +
                                 std::strerror(errno));
    graceMs = grace.count();
    firstAtMs = 0;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction action = {};
    action.sa_handler = &OnShutdownSignal;
    ::sigemptyset(&action.sa_mask);
    // One handler at a time: a SIGHUP that comes while a SIGTERM is handled waits for it.
    ::sigaddset(&action.sa_mask, SIGTERM);
    ::sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &oldTerm_);
    ::sigaction(SIGHUP, &action, &oldHup_);
}

ShutdownSignals::~ShutdownSignals() {
    if (atEnd_ == AtEnd::RestorePrevious) {
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        ::sigaction(SIGHUP, &oldHup_, nullptr);
    }
    writeEnd = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void ShutdownSignals::Read() {
    unsigned char number = 0;
    while (::read(pipe_[0], &number, 1) == 1) {
        const int signal = number;
        const bool again = std::exchange(requested_, true);
        core::common::AppLog::Info(std::string("Señal de cierre recibida: ") + (signal == SIGHUP ? "SIGHUP" : "SIGTERM") +
                                   (again ? " (el cierre ya está en marcha)" : ""));
        if (!again && request_) request_(signal);
    }
}

}  // namespace vc::app
