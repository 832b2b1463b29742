/*
 * Measures the wait with a repeating coarse timer: each tick stamps the clock and queues a call to
 * the timer itself, which hands the elapsed ticks to RenderLoad.
 */
#include "App/Diagnostics/UiDelayProbe.h"

#include <QCoreApplication>
#include <QTimer>

#include "Core/Diagnostics/RenderLoad.h"

namespace vc::app::diagnostics {

using core::diagnostics::RenderLoad;

void UiDelayProbe::Start() {
    if (!RenderLoad::ClaimUiProbe()) return;
    // Owned by the application object, which deletes it at shutdown.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::CoarseTimer);
    timer->setInterval(IntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        const std::int64_t posted = RenderLoad::Ticks();
        // Input priority: one level above the timer's own.
        QMetaObject::invokeMethod(
            timer, [posted] { RenderLoad::NoteUiDelay(RenderLoad::Ticks() - posted); }, Qt::QueuedConnection);
    });
    timer->start();
}

}  // namespace vc::app::diagnostics
