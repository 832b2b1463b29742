#pragma once
// The files the program saves while it runs (the stores' settings and state files, and the files
// the user exports; the preferences and the journal have writers of their own): each file has one
// writer thread for the whole process (BackgroundFileWriter), shared by every store of that file.
// A save hands the file's whole new text over and returns at once, so the store's change is in
// use at once; the newest text waiting replaces an older one waiting. A write that runs longer than
// BackgroundFileWriter::SlowAfter is told, and so is a write that fails when the one before did
// not (each through FileNotices and the log, naming the file and what it holds). A write that
// fails stays waiting and is tried again every BackgroundFileWriter::RetryAfter, at once by a wait
// and at the exit, until it is written or a newer save replaces it. Nobody waits for a write
// without bound: a store waits at most EndWait when it goes, and at the exit every file is waited
// for within one bound, those left unwritten (failed or not ended) named. Any thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Common/AtomicFile.h"

namespace vc::core::common {

class BackgroundSaves final {
public:
    static constexpr std::chrono::milliseconds EndWait{3000};
    // The longest a load that reads the file itself waits for its saves; a load through
    // JsonFile::LoadSaved reads a save not in the file yet and needs no wait.
    static constexpr std::chrono::milliseconds LoadWait{1000};

    // `what` names the file's content in the messages ("los atajos de teclado"); `prepare` runs on
    // the writer thread right before the write (it may set an unusable file aside, or raise the
    // Spanish reason not to write).
    static void Save(const std::filesystem::path& path, const AtomicWriteOptions& options, const std::string& what,
                     std::string text, std::function<void()> prepare = nullptr);
    // The same for a save whose end someone waits to hear of (an export the user asked for):
    // `written` is told once, on the writer thread, when the write of this text (or of a later save
    // of the file that replaced it while it waited) has ended: empty once it is in the file, else
    // the Spanish reason. Never while the write does not end.
    using Written = std::function<void(const std::string& error)>;
    static void Save(const std::filesystem::path& path, const AtomicWriteOptions& options, const std::string& what,
                     std::string text, std::function<void()> prepare, Written written);

    // Waits at most `limit` for the file's saves (a failed one tried again at once): empty when the
    // last one is written, the Spanish reason when it failed, none when it had not ended by then.
    static std::optional<std::string> WaitFor(const std::filesystem::path& path, std::chrono::milliseconds limit);
    // The text of the file's last save while it is not in the file (waiting, being written, or
    // failed): what a store of the file reads instead of the file; none once it is written.
    static std::optional<std::string> Unwritten(const std::filesystem::path& path);

    // A file whose last save is not in it.
    struct Unsaved {
        std::filesystem::path Path;
        std::string What;
        // Why its last write failed; empty when that write had not ended.
        std::string Reason;
    };
    // Every file's saves waited for together within `limit` (failed ones tried again at once): the
    // files whose last save is not in them then, nothing told.
    static std::vector<Unsaved> WaitForAll(std::chrono::milliseconds limit);
    // The same within EndWait, for a store that goes: what is left unwritten is told (once).
    static void Finish(const std::filesystem::path& path);

    // Every file's saves waited for together within EndWait; those not written by then are told
    // (once each, with the reason of a write that failed) and left to their writers (a store that
    // goes afterwards does not wait for a write that had not ended).
    static void FinishAll();

    // FinishAll, then every file's writer ends (its threads joined; a write that never returns is
    // left to itself): for a process that must end with no writer thread of its own running. A later
    // save starts a new writer.
    static void EndAll();
};

}  // namespace vc::core::common
