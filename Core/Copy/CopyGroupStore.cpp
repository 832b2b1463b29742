/*
 * Reads and writes the copy groups as JSON. Parse is the centre: it sorts the elements into usable
 * groups, reasons for refusal and untouched originals, or rejects the whole file. Load returns the
 * groups and announces the refusals; Save parses the present file again to recover the originals,
 * writes them after the caller's groups and hands the text to the background writer. One mutex
 * covers both operations and the warning they share.
 */
#include "Core/Copy/CopyGroupStore.h"

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/StoredValues.h"
#include "Core/Common/JsonCodec.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Copy/CopyGroupRules.h"

namespace vc::core::copy {

using common::AppLog;
using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "los grupos de copia";
constexpr common::LogLevel Level = common::LogLevel::Error;
// "groups" twice: the last list would drop the groups of the others.
const JsonFile::Rules Records{.HoldsRecords = [](const common::JsonDocument::MemberPath& path) {
    return path == common::JsonDocument::MemberPath{"groups"};
}};

// A member read as text: absent or null as the empty text; none for another kind.
std::optional<std::string> TextMember(const JsonValue& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (const std::string* text = common::json_detail::AsString(*it)) return *text;
    return std::nullopt;
}

// A value as a message shows it: compact, at most 60 characters.
std::string Shown(const JsonValue& value) {
    std::string text = common::JsonWriter::Write(value, common::JsonLayout::Compact);
    // The cut leaves 57 bytes plus three dots, 60 in all.
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Why a group read from the file is not used, naming the value at fault.
std::string RefusalText(const CopyGroup& group, const std::string& problem, std::int32_t maxMultiplier) {
    for (const CopyLink& slave : *group.Slaves)
        if (slave.Multiplier < 1 || slave.Multiplier > maxMultiplier)
            if (problem.starts_with("El multiplicador"))
                return fmt::format("el grupo «{}» no se carga: la cuenta «{}» tiene el multiplicador {} y va de 1 a {}",
                                   group.Name, slave.Account, slave.Multiplier, maxMultiplier);
    std::string why = problem;
    // The problem continues a sentence after a colon, so its first letter becomes lower case.
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return fmt::format("el grupo «{}» no se carga: {}", group.Name, why);
}

}  // namespace

// There are two levels of failure. A wrong shape or a member of the wrong kind gives nothing for
// the whole file, which its callers treat as unusable; an element that is not an object, or a
// group that breaks a rule, only lands in Refused and Kept, which grow together.
std::optional<CopyGroupStore::Parsed> CopyGroupStore::Parse(const JsonValue& root, std::int32_t maxMultiplier) {
    if (!root.is_object()) return std::nullopt;
    const auto groups = root.find("groups");
    if (groups == root.end() || !groups->is_array()) return std::nullopt;
    Parsed parsed;
    for (const JsonValue& element : *groups) {
        if (!element.is_object()) {
            parsed.Refused.push_back(fmt::format("un elemento de «groups» no es un grupo ({})", Shown(element)));
            parsed.Kept.push_back(element);
            continue;
        }
        std::vector<CopyLink> slaves;
        // A missing list, or one that is not an array, leaves the slaves empty, and validation
        // then refuses the group for having none.
        if (const auto list = element.find("slaves"); list != element.end() && list->is_array()) {
            for (const JsonValue& slave : *list) {
                if (!slave.is_object()) continue;
                std::optional<std::string> account = TextMember(slave, "account");
                if (!account) return std::nullopt;
                // An absent multiplier means 1. One that is present but does not read as a 32-bit
                // integer rejects the file, whereas a readable one out of range, such as 0,
                // refuses only its group.
                std::int32_t multiplier = 1;
                if (const auto m = slave.find("multiplier"); m != slave.end()) {
                    const std::optional<std::int32_t> number = common::json_detail::AsInt32(*m);
                    if (!number) return std::nullopt;
                    multiplier = *number;
                }
                slaves.push_back({std::move(*account), multiplier});
            }
        }
        std::optional<std::string> name = TextMember(element, "name");
        std::optional<std::string> master = TextMember(element, "master");
        if (!name || !master) return std::nullopt;
        CopyGroup group{std::move(*name), std::move(*master),
                        std::make_shared<const std::vector<CopyLink>>(std::move(slaves))};
        if (const std::optional<std::string> problem = CopyGroupRules::Validate(group, maxMultiplier)) {
            parsed.Refused.push_back(RefusalText(group, *problem, maxMultiplier));
            // The original JSON is kept, not the parsed group, so members this code does not know
            // survive the next save.
            parsed.Kept.push_back(element);
            continue;
        }
        parsed.Groups.push_back(std::move(group));
    }
    return parsed;
}

// Drops the refusals and the kept elements, so a caller that writes the result back must get the
// latter elsewhere.
std::optional<std::vector<CopyGroup>> CopyGroupStore::Read(const JsonValue& root, std::int32_t maxMultiplier) {
    std::optional<Parsed> parsed = Parse(root, maxMultiplier);
    if (!parsed) return std::nullopt;
    return std::move(parsed->Groups);
}

std::string CopyGroupStore::Write(const std::vector<CopyGroup>& groups, const std::vector<common::JsonValue>& kept) {
    common::JsonWriter writer;
    writer.BeginObject();
    writer.Key("groups");
    writer.BeginArray();
    for (const CopyGroup& group : groups) {
        writer.BeginObject();
        writer.Key("name");
        writer.String(group.Name);
        writer.Key("master");
        writer.String(group.Master);
        writer.Key("slaves");
        writer.BeginArray();
        // A null slave list is written as an empty array, so the member is always present.
        if (group.Slaves) {
            for (const CopyLink& slave : *group.Slaves) {
                writer.BeginObject();
                writer.Key("account");
                writer.String(slave.Account);
                writer.Key("multiplier");
                writer.Integer(slave.Multiplier);
                writer.EndObject();
            }
        }
        writer.EndArray();
        writer.EndObject();
    }
    // Kept elements move to the end: a file with A, a refused group and B is saved as A, B and the
    // refused group. The order among the kept ones does not change.
    for (const JsonValue& element : kept) writer.Value(element);
    writer.EndArray();
    writer.EndObject();
    return writer.Take();
}

std::vector<CopyGroup> CopyGroupStore::Load() {
    std::lock_guard lock(mutex_);
    std::optional<Parsed> parsed;
    const std::int32_t maxMultiplier = maxMultiplier_;
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(
        path_, What,
        [&](const JsonValue& root) {
            // The check that decides whether the file is usable also stores its result, which
            // spares a second parse after loading.
            parsed = Parse(root, maxMultiplier);
            return parsed.has_value();
        },
        Level, Records);
    // Assigned even when empty, so a good load clears an earlier warning.
    warning_ = loaded.Warning;
    // Either one missing means there is nothing to use: no root was loaded, or the check did not
    // accept it.
    if (!loaded.Root || !parsed) return {};
    // A refused group is told once per run and stays in the file.
    for (const std::string& refused : parsed->Refused)
        common::StoredValues::Tell(path_, refused + "; se conserva en el fichero sin usarlo.");
    return std::move(parsed->Groups);
}

void CopyGroupStore::Save(const std::vector<CopyGroup>& groups, common::BackgroundSaves::Written written) {
    std::lock_guard lock(mutex_);
    const std::int32_t maxMultiplier = maxMultiplier_;
    std::vector<JsonValue> kept;
    // The caller's list holds only the groups it knows, so the file is read again for the refused
    // elements; without this a save would erase them. If the file does not parse, kept stays empty
    // and only the caller's groups are written.
    const JsonFile::Loaded existing = JsonFile::LoadSaved(
        path_, What,
        [&](const JsonValue& root) {
            std::optional<Parsed> parsed = Parse(root, maxMultiplier);
            if (!parsed) return false;
            kept = std::move(parsed->Kept);
            return true;
        },
        Level, Records);
    // Unlike in Load, an empty warning does not replace the previous one, so a save does not hide
    // what an earlier load reported.
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    // Thrown before anything is handed to the writer, so the file in the way stays untouched.
    if (existing.StillInPlace)
        throw common::Error("No se guardan los grupos de copia para no sobrescribir un archivo que no se puede leer "
                            "ni apartar.");
    // The text is built here, under the lock, so later changes to the caller's list do not affect
    // it. The preparation step captures the path and the limit by value and not the store, so it
    // does not depend on the store still existing; it applies the same Parse test to the file
    // about to be replaced.
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true},
                                  std::string(What), Write(groups, kept), [path = path_, maxMultiplier] {
                                      JsonFile::PrepareOverwrite(
                                          path, What,
                                          [maxMultiplier](const JsonValue& root) {
                                              return Parse(root, maxMultiplier).has_value();
                                          },
                                          Level, Records);
                                  },
                                  std::move(written));
}

std::string CopyGroupStore::Warning() const {
    // The text is copied while the lock is held, since Load and Save may replace it from another
    // thread.
    std::lock_guard lock(mutex_);
    return warning_;
}

}  // namespace vc::core::copy
