#include "Core/Common/BackgroundSaves.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundFileWriter.h"
#include "Core/Common/FileNotices.h"

namespace vc::core::common {

namespace {

using Clock = std::chrono::steady_clock;

void Tell(const std::string& text) {
    AppLog::Warning(text);
    FileNotices::Add(text, {}, NoticeKind::Other);
}

// What the writer thread of one file reports into; shared with it.
// "los atajos" → "No se pudieron guardar los atajos"; "el diario" → "No se pudo guardar el diario".
std::string CouldNotSave(std::string_view what) {
    const bool plural = what.starts_with("los ") || what.starts_with("las ");
    return fmt::format("{} {}", plural ? "No se pudieron guardar" : "No se pudo guardar", what);
}

// "cambios de los atajos", "cambios del diario".
std::string Of(std::string_view what) {
    if (what.starts_with("el ")) return fmt::format("del {}", what.substr(3));
    return fmt::format("de {}", what);
}

struct Outcome {
    Outcome(std::string file, std::string what) : File(std::move(file)), What(std::move(what)) {}

    const std::string File;  // its name
    const std::string What;
    std::mutex Mutex;
    std::uint64_t Handed = 0;       // saves handed over so far
    std::uint64_t Writing = 0;      // the save being written
    std::uint64_t ToldUnsaved = 0;  // the last save told as not written
    std::optional<std::string> Newest;  // the text of the last save while it is not in the file
    std::string LastError;
    bool Failing = false;
    std::vector<std::pair<std::uint64_t, BackgroundSaves::Written>> Awaited;  // by the save's number

    void Reported(const std::string& error) {
        bool tell = false;
        bool log = false;
        bool again = false;
        std::vector<BackgroundSaves::Written> ended;
        {
            std::lock_guard lock(Mutex);
            if (error.empty() && Writing == Handed) Newest.reset();
            tell = !error.empty() && !Failing;
            log = !error.empty() && error != LastError;  // a retry that fails alike is not logged again
            again = error.empty() && Failing;
            LastError = error;
            Failing = !error.empty();
            std::erase_if(Awaited, [&](auto& awaited) {
                if (awaited.first > Writing) return false;
                ended.push_back(std::move(awaited.second));
                return true;
            });
        }
        for (const BackgroundSaves::Written& written : ended) written(error);
        if (log) AppLog::Error(fmt::format("No se pudo guardar \"{}\": {}", File, error));
        if (again) AppLog::Info(fmt::format("«{}» se ha vuelto a guardar", File));
        if (tell)
            Tell(fmt::format("{} en «{}»: {}. Los cambios siguen en uso y se vuelve a intentar guardarlos cada {} s y al "
                             "salir.",
                             CouldNotSave(What), File, error, BackgroundFileWriter::RetryAfter.count()));
    }

    void TellSlow(std::chrono::seconds running) const {
        Tell(fmt::format("«{}» lleva {} s escribiéndose sin terminar (el disco o la carpeta no responde): los últimos "
                         "cambios {} aún no están guardados.",
                         File, running.count(), Of(What)));
    }

    // `reason`: why the last write failed; empty when it had not ended.
    void TellUnsaved(const std::string& reason) {
        {
            std::lock_guard lock(Mutex);
            if (ToldUnsaved == Handed) return;
            ToldUnsaved = Handed;
        }
        if (reason.empty())
            Tell(fmt::format("No se guardaron en «{}» los últimos cambios {}: su escritura no terminó a tiempo (el "
                             "disco o la carpeta no responde).",
                             File, Of(What)));
        else
            Tell(fmt::format("No se guardaron en «{}» los últimos cambios {}: {}.", File, Of(What), reason));
    }
};

struct File {
    File(const std::filesystem::path& path, const AtomicWriteOptions& options, const std::string& what)
        : Path(path),
          Said(std::make_shared<Outcome>(path.filename().string(), what)),
          Writer(
              path, options, [said = Said](const std::string& error) { said->Reported(error); },
              [said = Said](std::chrono::seconds running) { said->TellSlow(running); },
              BackgroundFileWriter::RetryAfter) {}

    const std::filesystem::path Path;
    const std::shared_ptr<Outcome> Said;
    BackgroundFileWriter Writer;

    // After a wait for the writer that ended (or not, `ended`): none when the last save is in the
    // file, else why not (the last write's failure, also while a retry runs).
    std::optional<BackgroundSaves::Unsaved> Left(bool ended) {
        std::lock_guard lock(Said->Mutex);
        if (!Said->Newest) return std::nullopt;
        return BackgroundSaves::Unsaved{Path, Said->What, ended || Said->Failing ? Said->LastError : std::string()};
    }
};

struct Registry {
    std::mutex Mutex;
    std::map<std::filesystem::path, std::shared_ptr<File>> Files;
};

// Lives as long as the process: a write left behind at the exit goes on alone.
Registry& Files() {
    static Registry* registry = new Registry();
    return *registry;
}

std::filesystem::path KeyOf(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

std::shared_ptr<File> Find(const std::filesystem::path& path) {
    Registry& registry = Files();
    std::lock_guard lock(registry.Mutex);
    const auto it = registry.Files.find(KeyOf(path));
    return it == registry.Files.end() ? nullptr : it->second;
}

// Every file's saves waited for within one bound: those whose last save is not in them.
std::vector<std::pair<std::shared_ptr<File>, BackgroundSaves::Unsaved>> WaitForEvery(std::chrono::milliseconds limit) {
    std::vector<std::shared_ptr<File>> files;
    {
        Registry& registry = Files();
        std::lock_guard lock(registry.Mutex);
        for (const auto& [path, file] : registry.Files) files.push_back(file);
    }
    std::vector<std::pair<std::shared_ptr<File>, BackgroundSaves::Unsaved>> left;
    // One bound for all: a write given up on is not waited for again by its store when it goes.
    const Clock::time_point end = Clock::now() + limit;
    for (const std::shared_ptr<File>& file : files) {
        const auto rest = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                                   std::chrono::milliseconds(0));
        if (std::optional<BackgroundSaves::Unsaved> unsaved = file->Left(file->Writer.FlushFor(rest)))
            left.emplace_back(file, std::move(*unsaved));
    }
    return left;
}

}  // namespace

void BackgroundSaves::Save(const std::filesystem::path& path, const AtomicWriteOptions& options,
                           const std::string& what, std::string text, std::function<void()> prepare) {
    Save(path, options, what, std::move(text), std::move(prepare), nullptr);
}

void BackgroundSaves::Save(const std::filesystem::path& path, const AtomicWriteOptions& options,
                           const std::string& what, std::string text, std::function<void()> prepare,
                           Written written) {
    std::shared_ptr<File> file;
    {
        Registry& registry = Files();
        std::lock_guard lock(registry.Mutex);
        std::shared_ptr<File>& slot = registry.Files[KeyOf(path)];
        if (!slot) slot = std::make_shared<File>(path, options, what);
        file = slot;
    }
    // Handed over under the lock, so that the writer takes the saves in the order they are counted.
    std::lock_guard lock(file->Said->Mutex);
    const std::uint64_t save = ++file->Said->Handed;
    file->Said->Newest = text;
    if (written) file->Said->Awaited.emplace_back(save, std::move(written));
    file->Writer.Submit([said = file->Said, save, text = std::move(text), prepare = std::move(prepare)] {
        {
            std::lock_guard lock(said->Mutex);
            said->Writing = save;
        }
        if (prepare) prepare();
        return text;
    });
}

std::optional<std::string> BackgroundSaves::WaitFor(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const std::shared_ptr<File> file = Find(path);
    if (!file) return std::string();
    if (!file->Writer.FlushFor(limit)) return std::nullopt;
    std::lock_guard lock(file->Said->Mutex);
    return file->Said->LastError;
}

std::optional<std::string> BackgroundSaves::Unwritten(const std::filesystem::path& path) {
    const std::shared_ptr<File> file = Find(path);
    if (!file) return std::nullopt;
    std::lock_guard lock(file->Said->Mutex);
    return file->Said->Newest;
}

std::vector<BackgroundSaves::Unsaved> BackgroundSaves::WaitForAll(std::chrono::milliseconds limit) {
    std::vector<Unsaved> left;
    for (auto& [file, unsaved] : WaitForEvery(limit)) left.push_back(std::move(unsaved));
    return left;
}

void BackgroundSaves::Finish(const std::filesystem::path& path) {
    const std::shared_ptr<File> file = Find(path);
    if (!file) return;
    if (const std::optional<Unsaved> unsaved = file->Left(file->Writer.FlushFor(EndWait)))
        file->Said->TellUnsaved(unsaved->Reason);
}

void BackgroundSaves::FinishAll() {
    for (const auto& [file, unsaved] : WaitForEvery(EndWait)) file->Said->TellUnsaved(unsaved.Reason);
}

void BackgroundSaves::EndAll() {
    FinishAll();
    std::map<std::filesystem::path, std::shared_ptr<File>> files;
    {
        Registry& registry = Files();
        std::lock_guard lock(registry.Mutex);
        files.swap(registry.Files);
    }
    files.clear();
}

}  // namespace vc::core::common
