/*
 * Takes the painting of chart frames off the UI thread. Submit queues a job, the one worker in Run
 * paints jobs in order of arrival, and each result is posted to the application's event loop,
 * where its callback runs if the owner is still live. mutex_ guards the queue and the stop flag;
 * the set of live owners has no lock because only UI thread code touches it.
 */
#include "App/Chart/RenderThread.h"

#include <chrono>
#include <set>

#include <QCoreApplication>
#include <QPainter>

#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"
#include "Core/Diagnostics/RenderLoad.h"

namespace vc::app::chart {

namespace {

// Owners still alive; UI thread only.
std::set<std::uint64_t>& LiveOwners() {
    static std::set<std::uint64_t> owners;
    return owners;
}

}  // namespace

RenderThread& RenderThread::Instance() {
    static RenderThread instance;
    return instance;
}

// The worker starts inside the initialiser list, so thread_ must stay the last member: Run uses
// the mutex, the condition, the queue and the flag at once.
RenderThread::RenderThread() : thread_([this] { Run(); }) {
    qAddPostRoutine([] { Instance().Shutdown(); });
}

RenderThread::~RenderThread() { Shutdown(); }

// May run twice, from the post routine and the destructor; the second time the thread is no longer
// joinable. Setting the flag under the lock keeps the worker from missing the wake-up, and the id
// check prevents a thread from joining itself.
void RenderThread::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void RenderThread::Submit(std::uint64_t owner, std::shared_ptr<const FootprintDrawOperation> op, double ratio, Done done) {
    // Each submission marks the owner live, so submitting after Forget revives it.
    LiveOwners().insert(owner);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back({owner, std::move(op), ratio, std::move(done)});
    }
    wake_.notify_one();
}

// Queued frames of the owner are still painted; only their callbacks are skipped.
void RenderThread::Forget(std::uint64_t owner) { LiveOwners().erase(owner); }

QImage RenderThread::Paint(const FootprintDrawOperation& op, double ratio) {
    // Rounds up so no edge is lost: 100.2 wide at ratio 1.5 is 150.3, hence 151 pixels. Empty
    // bounds give 1 pixel, as a null image cannot be painted.
    const int width = std::max(1, static_cast<int>(std::ceil(op.Bounds.width() * ratio)));
    const int height = std::max(1, static_cast<int>(std::ceil(op.Bounds.height() * ratio)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x14, 0x17, 0x1c));
    QPainter painter(&image);
    op.RenderDirect(painter);
    return image;
}

void RenderThread::Run() {
    core::common::SetCurrentThreadName("render");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so Submit never waits for a frame. If Paint throws, the
        // callback still gets a null image and 0 ms.
        QImage image;
        double milliseconds = 0;
        try {
            const auto start = std::chrono::steady_clock::now();
            image = Paint(*job.Op, job.Ratio);
            milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (job.Op->RenderTimes) job.Op->RenderTimes(milliseconds);
            core::diagnostics::RenderLoad::NoteSurface();
            core::diagnostics::RenderLoad::Record(static_cast<std::int64_t>(milliseconds * 1e6),
                                                  static_cast<std::int64_t>(job.Op->Origin));
        } catch (...) {
            core::common::AppLog::Uncaught("hilo de render", std::current_exception());
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) continue;
        QMetaObject::invokeMethod(
            app,
            [owner = job.Owner, op = std::move(job.Op), done = std::move(job.Callback), image = std::move(image),
             milliseconds]() mutable {
                // Checked at delivery, so a Forget made after the result was posted still counts.
                if (LiveOwners().count(owner) == 0) return;
                done(std::move(image), std::move(op), milliseconds);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace vc::app::chart
