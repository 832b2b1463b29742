#include "Core/Settings/PreferencesStore.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/BackgroundFileWriter.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"

namespace vc::core::settings {

using common::AppLog;
using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view PreferencesWhat = "las preferencias";
constexpr const char* SoundsKey = "sounds";
constexpr std::string_view SecretKey = "ntfy_topic";

// An object holding at least one preference (or nothing): an object of other members only is
// another document, kept aside rather than read as the defaults.
bool UsablePreferences(const JsonValue& root) {
    if (!root.is_object()) return false;
    if (root.empty() || root.contains(SoundsKey)) return true;
    for (const auto& field : Preferences::Fields().Fields())
        if (root.contains(field.Name)) return true;
    return false;
}

constexpr common::AtomicWriteOptions WriteOptions{.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true};

}  // namespace

// The writer thread of one file. A write takes every change waiting when it starts; a change
// handed over while none waits asks for the next write. What the thread works on is shared with it,
// so that a write the exit leaves behind reaches nothing that has gone.
class PreferencesStore::Writer {
public:
    explicit Writer(const std::filesystem::path& path)
        : changes_(std::make_shared<Changes>(path)),
          file_(path, WriteOptions, [changes = changes_](const std::string& error) { changes->Reported(error); },
                [changes = changes_](std::chrono::seconds running) { changes->TellSlow(running); }) {}
    ~Writer() {
        // The waiting changes are written before the writer goes, within the exit's bound.
        FlushFor(common::BackgroundFileWriter::EndWait, true);
    }

    // The writer of the file for every store in the process; made when `make` and none is alive.
    static std::shared_ptr<Writer> Of(const std::filesystem::path& path, bool make) {
        static std::mutex lock;
        static std::map<std::filesystem::path, std::weak_ptr<Writer>> writers;
        std::error_code error;
        std::filesystem::path key = std::filesystem::absolute(path, error).lexically_normal();
        if (error) key = path;
        std::lock_guard guard(lock);
        std::weak_ptr<Writer>& slot = writers[key];
        std::shared_ptr<Writer> writer = slot.lock();
        if (!writer && make) {
            writer = std::make_shared<Writer>(path);
            slot = writer;
        }
        if (!writer) writers.erase(key);
        return writer;
    }

    void Add(Change change, Failed failed) {
        if (changes_->Add(std::move(change), std::move(failed)))
            file_.Submit([changes = changes_] { return changes->Text(); });
    }

    void Flush() { file_.Flush(); }

    // False when a change is not in the file by then; with `tell`, what is left unwritten is told
    // (once for one write).
    bool FlushFor(std::chrono::milliseconds limit, bool tell) {
        if (file_.FlushFor(limit)) return true;
        if (tell) changes_->TellUnsaved();
        return false;
    }

    // The changes not in the file yet, in the order they were handed over.
    std::vector<Change> Unwritten() const { return changes_->Unwritten(); }

private:
    struct Changes {
        explicit Changes(std::filesystem::path path) : Path(std::move(path)) {}

        // True when a write must be asked for.
        bool Add(Change change, Failed failed) {
            std::lock_guard guard(Mutex);
            Waiting.push_back(std::move(change));
            if (failed) WaitingFailed.push_back(std::move(failed));
            return !std::exchange(Asked, true);
        }

        // On the writer thread.
        std::string Text() {
            std::vector<Change> changes;
            {
                std::lock_guard guard(Mutex);
                Writing = std::move(Waiting);
                Waiting.clear();
                changes = Writing;
                WritingFailed = std::move(WaitingFailed);
                WaitingFailed.clear();
                Asked = false;
            }
            PreferencesStore store(Path);
            return store.TextFor(store.Merged(changes));
        }

        // On the writer thread, after each write of Text.
        void Reported(const std::string& error) {
            std::vector<Failed> failed;
            {
                std::lock_guard guard(Mutex);
                failed.swap(WritingFailed);
                Writing.clear();
            }
            if (error.empty()) return;
            for (const Failed& tell : failed) tell(error);
        }

        std::vector<Change> Unwritten() const {
            std::lock_guard guard(Mutex);
            std::vector<Change> changes = Writing;
            changes.insert(changes.end(), Waiting.begin(), Waiting.end());
            return changes;
        }

        // The members the unwritten changes alter, by their keys ("sounds" for the sounds).
        std::string UnwrittenKeys() const {
            const std::vector<Change> changes = Unwritten();
            std::string keys;
            const auto add = [&](std::string_view key) {
                if (keys.find(fmt::format("«{}»", key)) != std::string::npos) return;
                keys += fmt::format("{}«{}»", keys.empty() ? "" : ", ", key);
            };
            for (const auto& field : Preferences::Fields().Fields())
                for (const Change& change : changes)
                    if (field.Equal && !field.Equal(change.Before, change.After)) add(field.Name);
            for (const Change& change : changes)
                if (!(change.Before.Sounds == change.After.Sounds)) add(SoundsKey);
            return keys.empty() ? std::string("ninguno") : keys;
        }

        // On the watching thread.
        void TellSlow(std::chrono::seconds running) {
            const std::string text = fmt::format(
                "«{}» lleva {} s escribiéndose sin terminar (el disco o la carpeta no responde): los cambios de {} aún "
                "no están guardados.",
                Path.filename().string(), running.count(), UnwrittenKeys());
            AppLog::Warning(text);
            common::FileNotices::Add(text, {}, common::NoticeKind::Other);
        }

        // Once per write that a bounded wait gave up on.
        void TellUnsaved() {
            const std::string text = fmt::format(
                "No se guardaron en «{}» los cambios de {}: su escritura no terminó a tiempo (el disco o la carpeta no "
                "responde).",
                Path.filename().string(), UnwrittenKeys());
            {
                std::lock_guard guard(Mutex);
                if (text == Told) return;
                Told = text;
            }
            AppLog::Warning(text);
            common::FileNotices::Add(text, {}, common::NoticeKind::Other);
        }

        const std::filesystem::path Path;
        mutable std::mutex Mutex;
        std::vector<Change> Waiting;
        std::vector<Failed> WaitingFailed;
        bool Asked = false;  // a write is asked for and has not taken the waiting changes yet
        std::vector<Change> Writing;  // taken by the write under way
        std::vector<Failed> WritingFailed;
        std::string Told;
    };

    const std::shared_ptr<Changes> changes_;
    common::BackgroundFileWriter file_;  // last: gone first, writing what still waits
};

Preferences PreferencesStore::Load() {
    // A write that does not end in time is not waited for: the file, with the changes not in it yet.
    const std::shared_ptr<Writer> writer = writer_ ? writer_ : Writer::Of(path_, false);
    if (!writer || writer->FlushFor(LoadWait, false)) return Read();
    const std::vector<Change> unwritten = writer->Unwritten();
    return unwritten.empty() ? Read() : Merged(unwritten).Normalized();
}

Preferences PreferencesStore::Read() {
    const JsonFile::Loaded loaded = JsonFile::Load(path_, PreferencesWhat, UsablePreferences);
    warning_ = loaded.Warning;
    if (!loaded.Root) return Preferences{}.Normalized();
    const JsonValue& root = *loaded.Root;
    std::vector<std::string> notes;

    Preferences p = common::JsonSerializer::ReadRecordLenient(root, Preferences{});
    // A file written before the side panes had their own lists gives them the main chart's list.
    if (!root.contains("quick_timeframes_pane_top")) p.QuickTimeframesTopPane = p.QuickTimeframes;
    if (!root.contains("quick_timeframes_pane_bottom")) p.QuickTimeframesBottomPane = p.QuickTimeframes;

    sounds::SoundSettings sounds;
    if (const auto it = root.find(SoundsKey); it != root.end() && it->is_object()) {
        for (const auto& event : sounds::SoundEvents::Events) {
            const auto member = it->find(std::string(event.Key));
            if (member == it->end()) continue;
            if (member->is_string())
                sounds = sounds.With(event.Key, member->get<std::string>());
            else
                notes.push_back(common::StoredValues::WrongKind(fmt::format("{} › {}", SoundsKey, event.Key), *member,
                                                                common::JsonValueKind::String,
                                                                "\"" + sounds.For(event.Key) + "\""));
        }
    } else if (it != root.end()) {
        notes.push_back(common::StoredValues::WrongKind(SoundsKey, *it, common::JsonValueKind::Record,
                                                        "los sonidos por defecto"));
    }
    p.Sounds = std::move(sounds);
    const Preferences used = p.Normalized();
    // Values of the wrong kind, and numbers brought into their ranges, are told with the value used.
    std::vector<std::string> replaced = common::StoredValues::NotTakenAsWritten(root, used, false, SecretKey);
    replaced.insert(replaced.end(), notes.begin(), notes.end());
    common::StoredValues::Teller tell(path_);
    for (const std::string& note : replaced) tell(note + ".");
    return used;
}

void PreferencesStore::Save(const Preferences& preferences) {
    Flush();
    common::AtomicFile::WriteText(path_, TextFor(preferences), WriteOptions);
}

std::string PreferencesStore::TextFor(const Preferences& preferences) {
    // An unusable file is moved aside here, so the write that follows never replaces it.
    const JsonFile::Loaded existing = JsonFile::Load(path_, PreferencesWhat, UsablePreferences);
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    if (existing.StillInPlace)
        throw common::Error("No se guardan las preferencias para no sobrescribir un archivo que no se puede leer ni "
                            "apartar.");
    JsonValue root = existing.Root ? *existing.Root : JsonValue::object();

    const Preferences p = preferences.Normalized();
    // The record's own text, read back as a tree, so that its values carry the writer's forms.
    const JsonValue fields = common::JsonDocument::Parse(common::JsonSerializer::ToText(p));
    for (auto it = fields.begin(); it != fields.end(); ++it) root[it.key()] = it.value();
    JsonValue sounds = JsonValue::object();
    for (const auto& [event, sound] : p.Sounds.Items()) sounds[event] = sound;
    root[SoundsKey] = std::move(sounds);
    return common::JsonWriter::Write(root);
}

Preferences PreferencesStore::Merged(const std::vector<Change>& changes) {
    Preferences merged = changes.front().After;
    std::error_code error;
    if (std::filesystem::exists(path_, error)) {
        const Preferences read = Read();
        if (warning_.empty()) merged = read;  // else an unusable file was set aside: nothing to merge with
    }
    for (const Change& change : changes) {
        for (const auto& field : Preferences::Fields().Fields())
            if (field.Equal && field.Assign && !field.Equal(change.Before, change.After))
                field.Assign(merged, change.After);
        if (!(change.Before.Sounds == change.After.Sounds)) merged.Sounds = change.After.Sounds;
    }
    return merged;
}

Preferences PreferencesStore::SaveChanges(const Preferences& before, const Preferences& after) {
    Flush();
    const Preferences merged = Merged({{before, after}});
    common::AtomicFile::WriteText(path_, TextFor(merged), WriteOptions);
    return merged.Normalized();
}

void PreferencesStore::SaveChangesInBackground(const Preferences& before, const Preferences& after, Failed failed) {
    if (!writer_) writer_ = Writer::Of(path_, true);
    writer_->Add({before, after}, std::move(failed));
}

void PreferencesStore::Flush() {
    if (const std::shared_ptr<Writer> writer = writer_ ? writer_ : Writer::Of(path_, false)) writer->Flush();
}

bool PreferencesStore::FlushFor(std::chrono::milliseconds limit) {
    const std::shared_ptr<Writer> writer = writer_ ? writer_ : Writer::Of(path_, false);
    return !writer || writer->FlushFor(limit, true);
}

}  // namespace vc::core::settings
