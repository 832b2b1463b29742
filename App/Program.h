#pragma once
// The process entry: a headless diagnostic mode when the command line asks for one, otherwise the
// desktop program with the application log and the handlers of errors nobody caught.

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vc::app {

struct CommandLine;

class Program {
public:
    static constexpr int ExitStartFailure = 1;  // also: a headless mode failed
    static constexpr int ExitBadArguments = 2;  // a value after a switch is not a number
    static constexpr int ExitAlreadyRunning = 4;  // another process runs on this data folder
    static constexpr int ExitTicksLost = 5;       // recorded trades could be neither written nor exported
    static constexpr int PictureWidth = 1400;   // "--render-png"
    static constexpr int PictureHeight = 800;

    // The longest the end of the process waits for the worker pool's threads.
    static constexpr std::chrono::milliseconds WorkerEndWait{2000};

    // The whole run; returns the exit code of the process.
    static int Main(int argc, char** argv);

    // The process's end after Main (what `main` returns): the worker pool's threads are waited for
    // within WorkerEndWait; when one is still busy then (a write or a call that never returns),
    // the standard error says so and the process ends at once with the code, without the wait
    // for that thread that the end of the process would make.
    static int EndProcess(int code);

    // Opens this run's log in the data folder's "logs" and installs the handler that logs an
    // exception that ends the process from any thread. A log that cannot be opened is reported on
    // the standard error and the program goes on without it; the reason is returned then.
    static std::optional<std::string> StartLogging();

    // For threads and background tasks that end with an exception nobody looks at: logs it
    // (throttled) under "tarea" and lets the process go on.
    static void ReportTaskError(std::exception_ptr error) noexcept;

private:
    static int RunMode(const CommandLine& line, int argc, char** argv);
    static int RunRenderPng(const CommandLine& line, int argc, char** argv);
    // "--ibkr-probe", "--ibkr-backfill-probe", "--ibkr-engine-probe": the report is written, the
    // status 0; a probe that cannot finish (its report cannot be written) says why, status 1.
    static int RunGatewayProbe(const CommandLine& line);
    // `problems` (the instance marker or the log that could not be had) reach the start-up notice.
    static int RunDesktop(int argc, char** argv, const CommandLine& line, const std::vector<std::string>& problems = {});
    // The desktop program with its instance marker; exit code 4 when another process holds it. A
    // marker or a log that cannot be had (a data folder that takes no writes) is told at start.
    static int RunMarkedDesktop(int argc, char** argv, const CommandLine& line);
};

}  // namespace vc::app
