/*
 * Turns the command line into one kind of run and returns the process's exit code. The desktop
 * start-ups go through RunMarkedDesktop, which takes the instance marker and opens the log; the
 * Measure mode opens the log without taking the marker, and the headless modes do neither here.
 * Both desktop paths meet in RunDesktop, which sets up the toolkit, the signal handling and the
 * App object, runs the event loop and takes them down again. The caller closes the log after it,
 * also when an exception passes through. EndProcess is the separate last step, given Main's code.
 */
#include "App/Program.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "App/App.h"
#include "App/CommandLine.h"
#include "App/Diagnostics/CrtBacktestProbe.h"
#include "App/Diagnostics/IbkrProbe.h"
#include "App/Diagnostics/SnapshotRenderer.h"
#include "App/GuiApplication.h"
#include "App/ShutdownSignals.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/RunLogFiles.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Diagnostics/InstanceMarker.h"

namespace vc::app {

using core::common::AppLog;

namespace {

// The handler that StartLogging replaced, called by OnTerminate after its own logging. It is null
// until StartLogging has run, and stays so when there was none to replace.
std::terminate_handler previousTerminate = nullptr;

// An exception that leaves a thread ends the process; it is logged first when it is an exception
// of the standard hierarchy (other thrown objects are not).
[[noreturn]] void OnTerminate() {
    // Null when terminate was called without an exception in flight, for example by destroying a
    // joinable std::thread; nothing is logged then.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            // Rethrown only to sort it by type. The catch-all below keeps any other object from
            // leaving this handler, which would stop the previous handler from being reached.
            std::rethrow_exception(error);
        } catch (const std::exception&) {
            AppLog::Uncaught("hilo sin controlar", error);
        } catch (...) {
        }
    }
    if (previousTerminate) previousTerminate();
    // A terminate handler must not return: this covers a missing previous handler and one that
    // comes back.
    std::abort();
}

void CloseLog() {
    AppLog::Info("Cierre de VeltranoCharts");
    AppLog::Shutdown();
}

}  // namespace

int Program::Main(int argc, char** argv) {
    // Skips the program name. With argc 0 both ends of the range are argv, so the list is empty
    // instead of starting past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = CommandLine::Parse(args);
    if (line.Mode == CommandMode::Gui) return RunMarkedDesktop(argc, argv, line);
    // RunMode checks line.Error itself; the two measuring modes have it checked just below.
    if (line.Mode != CommandMode::Measure && line.Mode != CommandMode::MeasureStart) return RunMode(line, argc, argv);
    if (line.Error) {
        std::cerr << *line.Error << '\n';
        return ExitBadArguments;
    }
    // Opening for append creates the file if needed and keeps what it already holds, and the
    // temporary closes it at once. A report path that cannot be written therefore ends the run
    // before any window opens, not after the measurement.
    if (!std::ofstream(line.File, std::ios::binary | std::ios::app)) {
        std::cerr << fmt::format("No se puede escribir el informe de medida \"{}\".", line.File) << '\n';
        return ExitStartFailure;
    }
    // The normal start-up, with its instance marker.
    if (line.Mode == CommandMode::MeasureStart) return RunMarkedDesktop(argc, argv, line);
    StartLogging();
    int code = ExitStartFailure;
    try {
        code = RunDesktop(argc, argv, line);
    } catch (...) {
        // Logged while the log is still open, then rethrown, so the caller sees the failure and
        // not an ordinary exit code.
        AppLog::Uncaught("arranque", std::current_exception());
        CloseLog();
        throw;
    }
    CloseLog();
    return code;
}

int Program::RunMarkedDesktop(int argc, char** argv, const CommandLine& line) {
    using core::diagnostics::InstanceMarker;
    std::optional<long> stale;
    bool staleRunning = false;
    // What a data folder that takes no writes costs this run, for the start-up notice.
    std::vector<std::string> problems;
    try {
        // Taken before StartLogging, so a refused second start returns without opening a log in
        // the folder the other process is using. That is also why the messages of this block go to
        // the standard error.
        const InstanceMarker::Outcome marker = InstanceMarker::Acquire(core::common::DataFolder::Root());
        if (!marker.Taken) {
            std::cerr << fmt::format("VeltranoCharts ya se está ejecutando con esta carpeta de datos (proceso {}). "
                                     "Ciérralo antes de abrirlo otra vez.",
                                     marker.OtherPid.value_or(0))
                      << '\n';
            return ExitAlreadyRunning;
        }
        if (marker.OtherPid) stale = *marker.OtherPid;
        staleRunning = marker.OtherRunning;
    } catch (const std::exception& e) {
        // Not fatal: the desktop starts without the marker, and the text kept in `problems`
        // reaches both the log and the start-up notice.
        std::cerr << fmt::format("No se pudo tomar el marcador de instancia: {}", e.what()) << '\n';
        problems.push_back(fmt::format("No se pudo tomar el marcador de instancia «{}» ({}): nada impide abrir "
                                       "VeltranoCharts otra vez con esta carpeta de datos.",
                                       InstanceMarker::FileName, e.what()));
    }
    if (const std::optional<std::string> failure = StartLogging())
        problems.push_back(fmt::format("No se pudo abrir el registro de esta sesión ({}): esta sesión no deja registro.",
                                       *failure));
    // These could not be logged when they arose, because the marker is tried before the log is
    // open.
    for (const std::string& problem : problems) AppLog::Warning(problem);
    // The marker was taken although it named another process. With OtherPid 4242 and OtherRunning
    // true, a live process has that number but did not hold the marker; with false, process 4242
    // is gone.
    if (stale && staleRunning)
        AppLog::Warning(fmt::format("El marcador de instancia nombraba el proceso {}, que se ejecuta pero no lo tenía "
                                    "tomado (ese número es ahora de otro programa); se toma",
                                    *stale));
    else if (stale)
        AppLog::Warning(fmt::format("El marcador de instancia era del proceso {}, que ya no se ejecuta; se toma", *stale));
    int code = ExitStartFailure;
    try {
        code = RunDesktop(argc, argv, line, problems);
    } catch (...) {
        AppLog::Uncaught("arranque", std::current_exception());
        // Released once RunDesktop has unwound, so the App object is already destroyed when
        // another process can take this data folder. The log closes last, on this path as on the
        // normal one.
        InstanceMarker::Release();
        CloseLog();
        throw;
    }
    InstanceMarker::Release();
    CloseLog();
    return code;
}

int Program::EndProcess(int code) {
    // True means the pool's threads ended in time, and the code goes back for an ordinary return
    // from `main`.
    if (core::common::WorkerPool::EndWithin(WorkerEndWait)) return code;
    std::cerr << "VeltranoCharts: una tarea en segundo plano no terminó a tiempo (el disco, la carpeta o la red no "
                 "responde); el programa termina sin esperarla."
              << std::endl;
    // _Exit runs no destructors or atexit handlers and need not flush C streams, so pending output
    // is written out by hand first.
    std::fflush(nullptr);
    std::_Exit(code);
}

std::optional<std::string> Program::StartLogging() {
    std::optional<std::string> failure;
    try {
        AppLog::Configure(core::common::RunLogFiles::FolderIn(core::common::DataFolder::Root()));
    } catch (const std::exception& e) {
        // A failed Configure does not leave the function: the terminate handler below is installed
        // either way.
        std::cerr << "No se pudo abrir el log de VeltranoCharts: " << e.what() << '\n';
        failure = e.what();
    }
    std::terminate_handler previous = std::set_terminate(&OnTerminate);
    // On a second call in the same process set_terminate hands back OnTerminate itself. Storing
    // that would make OnTerminate call itself without end, so the earlier handler is kept.
    if (previous != &OnTerminate) previousTerminate = previous;
    return failure;
}

void Program::ReportTaskError(std::exception_ptr error) noexcept {
    if (error) AppLog::Uncaught("tarea", error);
}

int Program::RunMode(const CommandLine& line, int argc, char** argv) {
    if (line.Error) {
        std::cerr << *line.Error << '\n';
        return ExitBadArguments;
    }
    if (line.Mode == CommandMode::RenderPng) return RunRenderPng(line, argc, argv);
    if (line.Mode == CommandMode::CrtBacktest)
        return diagnostics::CrtBacktestProbe::Run(line.Symbol, line.TimeframeCode, line.Bars,
                                                  core::common::DataFolder::Root(), std::cout, std::cerr);
    // Every mode not handled above ends here, and RunGatewayProbe in turn treats whatever it does
    // not recognise as the engine probe. A new headless mode needs its own branch before this
    // line.
    return RunGatewayProbe(line);
}

int Program::RunGatewayProbe(const CommandLine& line) {
    using diagnostics::IbkrProbe;
    try {
        if (line.Mode == CommandMode::IbkrProbe) IbkrProbe::Run(line.File, line.Host, line.Port);
        else if (line.Mode == CommandMode::IbkrBackfillProbe)
            IbkrProbe::RunBackfill(line.File, line.Host, line.Port, line.Minutes);
        else
            IbkrProbe::RunEngine(line.File, line.Host, line.Port);
    } catch (const std::exception& e) {
        std::cerr << fmt::format("La sonda {} no pudo terminar: {}", line.Switch, e.what()) << '\n';
        return ExitStartFailure;
    }
    return 0;
}

int Program::RunRenderPng(const CommandLine& line, int argc, char** argv) {
    // Painting needs the toolkit's fonts, not a screen.
    std::optional<QGuiApplication> app;
    // The platform variable has to be set before the application is constructed, which is when Qt
    // reads it. The final 0 keeps a value already in the environment. `app` is declared outside
    // the block so that it lives until the pictures are written.
    if (!QGuiApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app.emplace(argc, argv);
    }
    try {
        diagnostics::SnapshotRenderer::RenderSimulatedToPng(line.File, PictureWidth, PictureHeight);
    } catch (const std::exception& e) {
        std::cerr << fmt::format("No se pudieron escribir las imágenes del gráfico: {}", e.what()) << '\n';
        return ExitStartFailure;
    }
    return 0;
}

int Program::RunDesktop(int argc, char** argv, const CommandLine& line, const std::vector<std::string>& problems) {
    // The toolkit's application of this process; one that already exists (the tests') is used.
    std::unique_ptr<GuiApplication> own;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application) {
        own = std::make_unique<GuiApplication>(argc, argv);
        application = own.get();
    }
    QCoreApplication::setApplicationName(QStringLiteral("VeltranoCharts"));
    // The toolkit's own messages: warnings and worse only.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    App::Initialize(*application);
    int code = 0;
    // The counter belongs to the process, not to one App, so the run is judged by its growth: 3
    // before and 5 after means that this run lost ticks.
    const std::size_t lostBefore = App::TicksLostAtExit();
    // From before the application object on: a signal while it starts waits for the event loop;
    // one during the teardown and the rest of the process's end (the marker, the log) only ends
    // the process after the grace.
    std::unique_ptr<ShutdownSignals> endSignals;
    try {
        endSignals = std::make_unique<ShutdownSignals>(
            [](int) {
                // Looked up when the signal is handled, because this handler exists both before
                // the App object and after it; with no current App it does nothing.
                if (App* current = App::Current()) current->EndOnSystemRequest();
            },
            nullptr, ShutdownSignals::DefaultGrace, ShutdownSignals::AtEnd::KeepHandling);
    } catch (const std::exception& e) {
        AppLog::Warning(e.what());
    }
    {
        // The enclosing scope destroys the App before the lost ticks are compared and the signal
        // handling is reset.
        App app(core::common::DataFolder::Root());
        for (const std::string& problem : problems)
            core::common::FileNotices::Add(problem, {}, core::common::NoticeKind::Other);
        if (line.Mode == CommandMode::Measure) app.RequestMeasurement({line.Windows, line.Seconds, line.File, false, line.Charts, line.TradesPerSecond});
        if (line.Mode == CommandMode::MeasureStart) app.RequestMeasurement({0, line.Seconds, line.File, true});
        app.OnFrameworkInitializationCompleted(*application);
        code = QApplication::exec();
        // Windows closed during the run are deleted later; do it while their owner is alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only a code of 0 is replaced; a failure code from the event loop is kept.
    if (code == 0 && App::TicksLostAtExit() > lostBefore) code = ExitTicksLost;
    // Reset by hand after the App's teardown and before `own` destroys the toolkit's application
    // on return.
    endSignals.reset();
    return code;
}

}  // namespace vc::app
