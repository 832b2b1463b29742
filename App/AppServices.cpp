// The application's update controller, its UI-stall watchdog and the measurement run.

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include "App/App.h"
#include "App/LaterOnUiThread.h"
#include "App/Window/ChartWindow.h"
#include "App/Diagnostics/UiLatencyProbe.h"
#include "App/Diagnostics/UiStallWatchdog.h"
#include "App/Updates/UpdateController.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Diagnostics/Percentiles.h"
#include "Core/Diagnostics/RenderStats.h"

namespace vc::app {

using core::common::AppLog;
using core::common::FormatNumber;
using core::common::NumberCulture;
using core::diagnostics::Percentiles;

void App::CreateUpdateController() {
    updates::UpdateController::Hooks hooks;
    // The hooks capture this, so the controller must not call them once the App is gone.
    hooks.RequestShutdown = [this] { return RequestShutdownForUpdate(); };
    // Returns a copy of the list as it stands at the moment of the call, not as it was when the
    // hook was set.
    hooks.Windows = [this] { return windows_; };
    updates_ = std::make_unique<updates::UpdateController>(std::move(hooks), dataFolder_, preferences_.UpdateChannel);
}

// Returns false with no window touched when the workspace could not be saved, so the program
// simply goes on. True means the windows were told to close and the event loop was asked to end.
bool App::RequestShutdownForUpdate() {
    if (!SaveWorkspaceForShutdown()) return false;
    // Set before the first window closes, so that code running during the closing already sees it.
    endingWithoutQuestions_ = true;
    // The loop walks a copy, so it stays valid even if closing a window takes it out of windows_.
    const std::vector<ChartWindow*> open = windows_;
    for (ChartWindow* window : open) window->CloseConfirmed();
    QCoreApplication::quit();
    return true;
}

void App::StartWatchdog() {
    watchdog_ = std::make_unique<diagnostics::UiStallWatchdog>();
    watchdog_->Start();
}

namespace {

// The four lines of the measurement report.
std::string MeasureReport(const App::Measurement& m, const std::vector<double>& delays, const std::vector<double>& frames) {
    // Frames are pooled over all windows, so they are divided by windows and by seconds: 1200
    // frames from 2 windows in 10 s give 60. With no windows the result is 0 instead of a division
    // by zero.
    const double perWindow = m.Windows > 0 ? static_cast<double>(frames.size()) / m.Windows / m.Seconds : 0;
    return "ventanas=" + std::to_string(m.Windows) + " segundos=" + FormatNumber(m.Seconds, "G", NumberCulture::Spanish) +
           "\n" + "retraso hilo UI: " + Percentiles::Describe(delays) + "\n" +
           "dibujo por fotograma (hilo de render): " + Percentiles::Describe(frames) + "\n" +
           "fotogramas por ventana y segundo: " + FormatNumber(perWindow, "F1", NumberCulture::Spanish) + "\n";
}

// The report handed to its file's writer thread; the run ends once it is written (status 0) or its
// write failed.
void EndWithReport(const std::filesystem::path& report, std::string text) {
    core::common::BackgroundSaves::Save(report, {}, "el informe de medida", std::move(text), nullptr,
                                        [report](const std::string& error) {
                                            // The save reports back through a callback, and the
                                            // exit is passed on to the UI thread from there. Path
                                            // and error are captured by value because this
                                            // function has returned by then.
                                            LaterOnUiThread([report, error] {
                                                // An empty error text means the report was written.
                                                if (error.empty()) {
                                                    QCoreApplication::exit(0);
                                                    return;
                                                }
                                                AppLog::Error("No se pudo escribir el informe de medida \"" +
                                                              report.string() + "\": " + error);
                                                QCoreApplication::exit(App::ExitStartupFailure);
                                            });
                                        });
}

}  // namespace

void App::AcceptTermsForMeasurement() {
    // Once the dialog is up and painted, as a user would: the box, then the button.
    QTimer::singleShot(1000, this, [] {
        // Tried once only: if no visible terms dialog exists when the timer fires, nothing is
        // clicked and the dialog waits for a user.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QStringLiteral("termsDialog") || !widget->isVisible()) continue;
            if (auto* box = widget->findChild<QCheckBox*>(QStringLiteral("termsAccept"))) box->setChecked(true);
            if (auto* accept = widget->findChild<QPushButton*>(QStringLiteral("termsContinue"))) accept->click();
            return;
        }
    });
}

void App::MeasureFromFirstWindow() {
    // Does nothing without a requested measurement. The probe doubles as the "already started"
    // mark, so later calls do not restart the run.
    if (!measurement_ || probe_) return;
    measurement_->Windows = 1;
    probe_ = std::make_shared<diagnostics::UiLatencyProbe>();
    probe_->Start();
    // Seconds become whole milliseconds, with any fraction cut off: 2.5 gives 2500.
    QTimer::singleShot(static_cast<int>(measurement_->Seconds * 1000.0), this, [this] {
        Measurement measurement = *measurement_;
        // The report needs the number of windows open at the end of the run, which may differ from
        // the 1 set at the start; it goes into a copy, leaving measurement_ as it was.
        measurement.Windows = static_cast<int>(windows_.size());
        const std::vector<double> delays = probe_->Stop();
        // Takes the frames from the very first one, as this run has no warm-up to skip; without a
        // recorder the frame list is empty.
        const std::vector<double> frames = measuredFrames_ ? measuredFrames_->From(0) : std::vector<double>{};
        DiscardWorkspaceForShutdown();
        EndWithReport(measurement.Report, MeasureReport(measurement, delays, frames));
    });
}

void App::StartMeasurement(const Measurement& measurement) {
    DiscardWorkspaceForShutdown();
    const auto stats = std::make_shared<core::diagnostics::RenderStats>();
    std::vector<ChartWindow*> opened;
    for (int i = 0; i < measurement.Windows; ++i) {
        // Symbols repeat in turn when there are more windows than defaults: with 3 symbols, window
        // index 4 takes symbol 1.
        const std::string symbol(DefaultSymbols[static_cast<std::size_t>(i) % DefaultSymbols.size()]);
        std::optional<core::settings::WindowLayout> layout;
        // Windows with an entry in Charts start from the default layout with that symbol and
        // timeframe; those past its end pass no layout and use the symbol picked above.
        if (static_cast<std::size_t>(i) < measurement.Charts.size()) {
            layout = core::settings::WindowLayout::DefaultWindow();
            layout->Symbol = measurement.Charts[static_cast<std::size_t>(i)].first;
            layout->TimeframeCode = measurement.Charts[static_cast<std::size_t>(i)].second;
        }
        // Every window gets the same stats object, which is why the report can only give an
        // average per window.
        ChartWindow* window = OpenWindow(symbol, i, std::nullopt, layout, true, stats, false);
        window->resize(MeasureWidth, MeasureHeight);
        // Each window is shifted from the one before, so none fully covers another: index 2 goes
        // to (120, 80).
        window->move(60 * i, 40 * i);
        opened.push_back(window);
    }
    // front() needs at least one element, so measurement.Windows must be 1 or more.
    mainWindow_ = opened.front();
    for (ChartWindow* window : opened) window->show();

    auto probe = std::make_shared<diagnostics::UiLatencyProbe>();
    QTimer::singleShot(MeasureWarmUpMs, this, [this, measurement, stats, probe] {
        // Marks how many frames the warm-up drew. Passing it to From later leaves them out: with
        // 300 drawn by now, the report starts at index 300.
        const std::size_t warmUp = stats->Count();
        probe->Start();
        // The shared pointers are captured by value and keep the probe and the stats alive until
        // this timer fires, long after StartMeasurement has returned.
        QTimer::singleShot(static_cast<int>(measurement.Seconds * 1000.0), this, [measurement, stats, probe, warmUp] {
            const std::vector<double> delays = probe->Stop();
            const std::vector<double> frames = stats->From(warmUp);
            EndWithReport(measurement.Report, MeasureReport(measurement, delays, frames));
        });
    });
}

}  // namespace vc::app
