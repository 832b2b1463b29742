#pragma once
// The one store of a drawings file in the process. Every chart that keeps its drawings in the same
// file saves through it, so saves never interleave, and each save is announced so that the other
// charts showing that symbol take the new list.

#include <filesystem>
#include <mutex>
#include <string>

#include <boost/signals2/signal.hpp>

#include "Core/Drawings/DrawingStore.h"

namespace vc::core::drawings {

class DrawingFileStore {
public:
    // The store of that file, made on first use and kept for the life of the process.
    static DrawingFileStore& For(const std::filesystem::path& file);

    const std::filesystem::path& File() const noexcept { return file_; }

    DrawingStore::Loaded Load();

    // Reads the file, sets the symbol's list (an empty list removes the symbol) and writes it, under
    // the store's lock; then raises Replaced. Save errors reach the caller, and nothing is raised.
    // Returns the warning of a file that could not be read and was kept aside (empty otherwise).
    std::string Replace(const std::string& symbol, const DrawingList& drawings, const void* source);

    // (symbol, the saved list, the source that saved it); raised on the saving thread, after the
    // lock is released.
    boost::signals2::signal<void(const std::string&, const DrawingList&, const void*)> Replaced;

    DrawingFileStore(const DrawingFileStore&) = delete;
    DrawingFileStore& operator=(const DrawingFileStore&) = delete;

private:
    explicit DrawingFileStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace vc::core::drawings
