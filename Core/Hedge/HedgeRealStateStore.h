#pragma once
// "hedge-real.json": the state of the real hedge position. Loading never fails: a missing file or
// the document null gives an empty state (no contracts, no executions); a file that cannot be read
// or is not a state document (an object without either member but with others is not, nor is one
// whose count is negative or beyond MaxOpenContracts) also gives it, but is moved aside as
// "<name>.corrupt-<time>" (logged,
// and kept as a Spanish warning for the hedge manager to show), so that a forgotten real short is
// never silently overwritten by the next save. Saving hands the state as it is to the file's writer
// thread (BackgroundSaves), which writes it to "<name>.tmp" (the extension replaced) and moves it
// over the file; a load reads the last save while it is not in the file. Used from one thread.

#include <filesystem>
#include <string>

#include "Core/Hedge/HedgeRealState.h"

namespace vc::core::hedge {

class HedgeRealStateStore {
public:
    explicit HedgeRealStateStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const noexcept { return path_; }

    // The stored values (a null list is the book's to handle).
    HedgeRealState Load();

    // A file in the way that can be neither read nor moved aside is an Error, nothing handed over;
    // a failure to write is told by the writer and leaves the file as it was.
    void Save(const HedgeRealState& state);

    const std::string& Warning() const noexcept { return warning_; }

private:
    std::filesystem::path path_;
    std::string warning_;
};

}  // namespace vc::core::hedge
