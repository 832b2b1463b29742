#pragma once
// SIGTERM and SIGHUP (a logout, a system shut-down, `kill`) as a request to end, handled on the UI
// thread: the handler only writes the signal's number into a pipe (async-signal-safe), and a socket
// notifier of the event loop reads it and calls `request`. A second signal while the first one is
// still being handled ends the process as the system's default would, so that a program whose UI
// thread does not answer still ends. The previous handlers come back when the object goes. One at a
// time per process; UI thread.

#include <csignal>
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vc::app {

class ShutdownSignals final : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(std::function<void(int signal)> request, QObject* parent = nullptr);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void Read();

    std::function<void(int)> request_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction oldTerm_ = {};
    struct sigaction oldHup_ = {};
};

}  // namespace vc::app
