#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl-C in the terminal, `kill`, a logout, a system shut-down) as a
// request to end, handled on the UI thread: the handler only writes the signal's number into a
// pipe (async-signal-safe), and a socket notifier of the event loop reads it and calls `request`. Every signal within the grace after the
// first is the same request (a desktop's stop sends SIGTERM and SIGHUP together, `kill` may be
// typed twice, Ctrl-C pressed again): the orderly close goes on. One that comes later ends the process as the system's
// default would, so that a program whose close does not finish still ends. When the object goes,
// the previous handlers come back, or (for the process's own) the handler stays for the rest of
// the process's end: a signal then is the request already under way, and one after the grace still
// ends it; the pipe is closed only once no handler can still write into it. One at a time per
// process; UI thread.

#include <chrono>
#include <csignal>
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vc::app {

class ShutdownSignals final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultGrace{5000};

    enum class AtEnd { RestorePrevious, KeepHandling };

    explicit ShutdownSignals(std::function<void(int signal)> request, QObject* parent = nullptr,
                             std::chrono::milliseconds grace = DefaultGrace, AtEnd atEnd = AtEnd::RestorePrevious);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void Read();

    std::function<void(int)> request_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
    AtEnd atEnd_;
    struct sigaction old_[3] = {};  // SIGINT, SIGTERM, SIGHUP
};

}  // namespace vc::app
