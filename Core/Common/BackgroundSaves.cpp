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
        std::vector<BackgroundSaves::Written> ended;
        {
            std::lock_guard lock(Mutex);
            LastError = error;
            if (error.empty() && Writing == Handed) Newest.reset();
            tell = !error.empty() && !Failing;
            Failing = !error.empty();
            std::erase_if(Awaited, [&](auto& awaited) {
                if (awaited.first > Writing) return false;
                ended.push_back(std::move(awaited.second));
                return true;
            });
        }
        for (const BackgroundSaves::Written& written : ended) written(error);
        if (!error.empty()) AppLog::Error(fmt::format("No se pudo guardar \"{}\": {}", File, error));
        if (tell)
            Tell(fmt::format("No se pudieron guardar {} en «{}»: {}. Los cambios siguen en uso y se vuelve a intentar "
                             "con el próximo cambio.",
                             What, File, error));
    }

    void TellSlow(std::chrono::seconds running) const {
        Tell(fmt::format("«{}» lleva {} s escribiéndose sin terminar (el disco o la carpeta no responde): los últimos "
                         "cambios de {} aún no están guardados.",
                         File, running.count(), What));
    }

    void TellUnsaved() {
        {
            std::lock_guard lock(Mutex);
            if (ToldUnsaved == Handed) return;
            ToldUnsaved = Handed;
        }
        Tell(fmt::format("No se guardaron en «{}» los últimos cambios de {}: su escritura no terminó a tiempo (el "
                         "disco o la carpeta no responde).",
                         File, What));
    }
};

struct File {
    File(const std::filesystem::path& path, const AtomicWriteOptions& options, const std::string& what)
        : Said(std::make_shared<Outcome>(path.filename().string(), what)),
          Writer(path, options, [said = Said](const std::string& error) { said->Reported(error); },
                 [said = Said](std::chrono::seconds running) { said->TellSlow(running); }) {}

    const std::shared_ptr<Outcome> Said;
    BackgroundFileWriter Writer;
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
    std::uint64_t save = 0;
    {
        std::lock_guard lock(file->Said->Mutex);
        save = ++file->Said->Handed;
        file->Said->Newest = text;
        if (written) file->Said->Awaited.emplace_back(save, std::move(written));
    }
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

void BackgroundSaves::Finish(const std::filesystem::path& path) {
    if (WaitFor(path, EndWait)) return;
    if (const std::shared_ptr<File> file = Find(path)) file->Said->TellUnsaved();
}

void BackgroundSaves::FinishAll() {
    std::vector<std::shared_ptr<File>> files;
    {
        Registry& registry = Files();
        std::lock_guard lock(registry.Mutex);
        for (const auto& [path, file] : registry.Files) files.push_back(file);
    }
    // One bound for all: a write given up on is not waited for again by its store when it goes.
    const Clock::time_point end = Clock::now() + EndWait;
    for (const std::shared_ptr<File>& file : files) {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                                   std::chrono::milliseconds(0));
        if (!file->Writer.FlushFor(left)) file->Said->TellUnsaved();
    }
}

}  // namespace vc::core::common
