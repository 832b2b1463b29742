#include "App/Program.h"

#include <cstdlib>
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
#include "Core/Common/AppLog.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/RunLogFiles.h"

namespace vc::app {

using core::common::AppLog;

namespace {

std::terminate_handler previousTerminate = nullptr;

// An exception that leaves a thread ends the process; it is logged first when it is an exception
// of the standard hierarchy (other thrown objects are not).
[[noreturn]] void OnTerminate() {
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception&) {
            AppLog::Uncaught("hilo sin controlar", error);
        } catch (...) {
        }
    }
    if (previousTerminate) previousTerminate();
    std::abort();
}

void CloseLog() {
    AppLog::Info("Cierre de VeltranoCharts");
    AppLog::Shutdown();
}

}  // namespace

int Program::Main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = CommandLine::Parse(args);
    if (line.Mode != CommandMode::Gui) return RunMode(line, argc, argv);

    StartLogging();
    int code = ExitStartFailure;
    try {
        code = RunDesktop(argc, argv);
    } catch (...) {
        AppLog::Uncaught("arranque", std::current_exception());
        CloseLog();
        throw;
    }
    CloseLog();
    return code;
}

void Program::StartLogging() {
    try {
        AppLog::Configure(core::common::RunLogFiles::FolderIn(core::common::DataFolder::Root()));
    } catch (const std::exception& e) {
        std::cerr << "No se pudo abrir el log de VeltranoCharts: " << e.what() << '\n';
    }
    std::terminate_handler previous = std::set_terminate(&OnTerminate);
    if (previous != &OnTerminate) previousTerminate = previous;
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

int Program::RunDesktop(int argc, char** argv) {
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
    {
        App app(core::common::DataFolder::Root());
        app.OnFrameworkInitializationCompleted(*application);
        code = QApplication::exec();
        // Windows closed during the run are deleted later; do it while their owner is alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return code;
}

}  // namespace vc::app
