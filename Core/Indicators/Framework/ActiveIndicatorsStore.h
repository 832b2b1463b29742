#pragma once
// The one store of an active-indicator file in the process. Every chart window that keeps a set
// in the same file goes through it, so loads and saves of one file never interleave. Saves go to
// the file's writer thread (BackgroundSaves) and return at once; a load reads the last save handed
// over while it is not in the file.
//
// A file that exists but cannot be read, is not JSON or does not hold an object is never
// overwritten: it is moved aside as "<name>.corrupt-<yyyyMMdd-HHmmss>", a Spanish warning is
// logged, and the pane starts from its defaults. The writer writes "<stem>.tmp" beside the file
// (its extension replaced) and moves it over the file.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Indicators/Framework/ActiveIndicators.h"

namespace vc::core::indicators {

class ActiveIndicatorsStore {
public:
    // The store of that file, made on first use and kept for the life of the process. Paths that
    // name the same file give the same store.
    static ActiveIndicatorsStore& For(const std::filesystem::path& file);

    const std::filesystem::path& File() const noexcept { return file_; }

    // The stored set; an empty set when the file is missing or unusable (then kept aside).
    ActiveIndicators Load(ActiveIndicators::Catalog catalog = nullptr);

    // The stored set when the file exists and is usable (an empty stored set stays empty);
    // otherwise the factory's set, ActiveIndicators::Defaults when none is given.
    ActiveIndicators LoadOrDefaults(const ActiveIndicators::DefaultsFactory& factory = nullptr);

    // Hands the set over to the file's writer, which creates the folder when missing and replaces
    // the file (a failure is told there, and the previous file stays in place). A file there that
    // cannot be read is moved aside first; when it cannot be moved, nothing is handed over and an
    // Error says why.
    void Save(const ActiveIndicators& set);

    // The warning of the last load or save that found the file unusable; empty otherwise.
    std::string Warning() const;

    ActiveIndicatorsStore(const ActiveIndicatorsStore&) = delete;
    ActiveIndicatorsStore& operator=(const ActiveIndicatorsStore&) = delete;

private:
    explicit ActiveIndicatorsStore(std::filesystem::path file) : file_(std::move(file)) {}

    // The stored set, or nothing when the file is missing or unusable. Under mutex_.
    std::optional<ActiveIndicators> LoadLocked(const ActiveIndicators::Catalog& catalog);

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::string warning_;
};

}  // namespace vc::core::indicators
