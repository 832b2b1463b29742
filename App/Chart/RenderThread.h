#pragma once
// The render thread shared by every chart: it paints prepared frames into images, one at a time,
// and hands each finished image back to its chart on the UI thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QImage>

#include "App/Chart/FootprintDrawOperation.h"

namespace vc::app::chart {

class RenderThread {
public:
    using Done = std::function<void(QImage image, std::shared_ptr<const FootprintDrawOperation> op, double milliseconds)>;

    static RenderThread& Instance();

    // UI thread: paints the frame at the device pixel ratio; `done` then runs on the UI thread,
    // unless the chart named `owner` has been forgotten meanwhile.
    void Submit(std::uint64_t owner, std::shared_ptr<const FootprintDrawOperation> op, double devicePixelRatio, Done done);
    // UI thread: drops the finished frames of a chart that is going away.
    void Forget(std::uint64_t owner);

    // Paints one frame on the calling thread (the render thread's work).
    static QImage Paint(const FootprintDrawOperation& op, double devicePixelRatio);

    // Ends the thread after the frame it is painting; later submissions are dropped. Runs when the
    // toolkit's application goes away (painting needs it).
    void Shutdown();

    ~RenderThread();

private:
    RenderThread();
    void Run();

    struct Job {
        std::uint64_t Owner;
        std::shared_ptr<const FootprintDrawOperation> Op;
        double Ratio;
        Done Callback;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vc::app::chart
