#pragma once
// One writer thread for one file: callers hand over the newest state and return at once; the
// thread renders it to text and writes it atomically. A state handed over while another waits
// replaces it (the latest state wins); writes happen in the order they were handed over; the
// destructor writes whatever is still waiting before it returns.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Core/Common/AtomicFile.h"

namespace vc::core::common {

class BackgroundFileWriter {
public:
    // Makes the file's text; runs on the writer thread.
    using Render = std::function<std::string()>;
    // After every attempt, on the writer thread: empty on success, else the Spanish reason.
    using Report = std::function<void(const std::string& error)>;

    BackgroundFileWriter(std::filesystem::path path, AtomicWriteOptions options, Report report);
    ~BackgroundFileWriter();

    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

    void Submit(Render render);
    // Returns once nothing waits and nothing is being written.
    void Flush();

private:
    void Run();

    const std::filesystem::path path_;
    const AtomicWriteOptions options_;
    const Report report_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Render pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the first Submit
};

}  // namespace vc::core::common
