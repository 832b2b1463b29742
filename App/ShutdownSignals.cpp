#include "App/ShutdownSignals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include <QSocketNotifier>

#include "Core/Common/AppLog.h"

namespace vc::app {

namespace {

// The write end of the pipe, the grace, and when the first signal came (CLOCK_MONOTONIC in
// milliseconds, 0 before), for the handler; and how many handlers may be using the write end, so
// that it is closed only once none can write into it (a number the process reuses afterwards).
std::atomic<int> writeEnd{-1};
std::atomic<int> writing{0};
std::atomic<std::int64_t> graceMs{0};
std::atomic<std::int64_t> firstAtMs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The signals that ask the program to end: the terminal's Ctrl-C, `kill`, a logout.
constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "SIGTERM";
    }
}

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
    } else {
        writing.fetch_add(1);
        if (const int fd = writeEnd.load(); fd >= 0) {
            const unsigned char number = static_cast<unsigned char>(signal);
            [[maybe_unused]] const ssize_t ignored = ::write(fd, &number, 1);
        }
        writing.fetch_sub(1);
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
    for (const int signal : EndSignals) ::sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(EndSignals); ++i) ::sigaction(EndSignals[i], &action, &old_[i]);
}

ShutdownSignals::~ShutdownSignals() {
    if (atEnd_ == AtEnd::RestorePrevious)
        for (std::size_t i = 0; i < std::size(EndSignals); ++i) ::sigaction(EndSignals[i], &old_[i], nullptr);
    // A handler that took the write end before it was withdrawn finishes its write first.
    writeEnd = -1;
    while (writing.load() != 0) std::this_thread::yield();
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void ShutdownSignals::Read() {
    unsigned char number = 0;
    while (::read(pipe_[0], &number, 1) == 1) {
        const int signal = number;
        const bool again = std::exchange(requested_, true);
        core::common::AppLog::Info(std::string("Señal de cierre recibida: ") + SignalName(signal) +
                                   (again ? " (el cierre ya está en marcha)" : ""));
        if (!again && request_) request_(signal);
    }
}

}  // namespace vc::app
