#include "Core/Common/BackgroundFileWriter.h"

#include <exception>

#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"

namespace vc::core::common {

BackgroundFileWriter::BackgroundFileWriter(std::filesystem::path path, AtomicWriteOptions options, Report report)
    : path_(std::move(path)), options_(options), report_(std::move(report)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundFileWriter::Submit(Render render) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(render);
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void BackgroundFileWriter::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

void BackgroundFileWriter::Run() {
    SetCurrentThreadName("file-writer");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) break;  // stopping with nothing left to write
        Render render = std::move(pending_);
        pending_ = nullptr;
        busy_ = true;
        lock.unlock();
        std::string error;
        try {
            AtomicFile::WriteText(path_, render(), options_);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "error desconocido";
        }
        render = nullptr;
        try {
            if (report_) report_(error);
        } catch (...) {
            AppLog::Uncaught("BackgroundFileWriter.Report", std::current_exception());
        }
        lock.lock();
        busy_ = false;
        if (!pending_) idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace vc::core::common
