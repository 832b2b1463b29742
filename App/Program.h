#pragma once
// The process entry: a headless diagnostic mode when the command line asks for one, otherwise the
// desktop program with the application log and the handlers of errors nobody caught.

#include <exception>

namespace vc::app {

struct CommandLine;

class Program {
public:
    static constexpr int ExitStartFailure = 1;  // also: a headless mode failed
    static constexpr int ExitBadArguments = 2;  // a value after a switch is not a number
    static constexpr int ExitNotAvailable = 3;  // the mode is not built into this version
    static constexpr int ExitAlreadyRunning = 4;  // another process runs on this data folder
    static constexpr int PictureWidth = 1400;   // "--render-png"
    static constexpr int PictureHeight = 800;

    // The whole run; returns the exit code of the process.
    static int Main(int argc, char** argv);

    // Opens this run's log in the data folder's "logs" and installs the handler that logs an
    // exception that ends the process from any thread. A log that cannot be opened is reported on
    // the standard error and the program goes on without it.
    static void StartLogging();

    // For threads and background tasks that end with an exception nobody looks at: logs it
    // (throttled) under "tarea" and lets the process go on.
    static void ReportTaskError(std::exception_ptr error) noexcept;

private:
    static int RunMode(const CommandLine& line, int argc, char** argv);
    static int RunRenderPng(const CommandLine& line, int argc, char** argv);
    static int RunDesktop(int argc, char** argv, const CommandLine& line);
    // The desktop program with its instance marker; exit code 4 when another process holds it.
    static int RunMarkedDesktop(int argc, char** argv, const CommandLine& line);
};

}  // namespace vc::app
