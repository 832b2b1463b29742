#include "Core/Copy/CopyGroupStore.h"

#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonCodec.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Copy/CopyGroupRules.h"

namespace vc::core::copy {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "los grupos de copia";
constexpr common::LogLevel Level = common::LogLevel::Error;

// A member read as text: absent or null as the empty text; none for another kind.
std::optional<std::string> TextMember(const JsonValue& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (const std::string* text = common::json_detail::AsString(*it)) return *text;
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<CopyGroup>> CopyGroupStore::Read(const JsonValue& root, std::int32_t maxMultiplier) {
    if (!root.is_object()) return std::nullopt;
    const auto groups = root.find("groups");
    if (groups == root.end() || !groups->is_array()) return std::nullopt;
    std::vector<CopyGroup> valid;
    for (const JsonValue& element : *groups) {
        if (!element.is_object()) continue;
        std::vector<CopyLink> slaves;
        if (const auto list = element.find("slaves"); list != element.end() && list->is_array()) {
            for (const JsonValue& slave : *list) {
                if (!slave.is_object()) continue;
                std::optional<std::string> account = TextMember(slave, "account");
                if (!account) return std::nullopt;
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
        if (!CopyGroupRules::Validate(group, maxMultiplier)) valid.push_back(std::move(group));
    }
    return valid;
}

std::string CopyGroupStore::Write(const std::vector<CopyGroup>& groups) {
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
    writer.EndArray();
    writer.EndObject();
    return writer.Take();
}

std::vector<CopyGroup> CopyGroupStore::Load() {
    std::lock_guard lock(mutex_);
    std::optional<std::vector<CopyGroup>> groups;
    const std::int32_t maxMultiplier = maxMultiplier_;
    const JsonFile::Loaded loaded = JsonFile::Load(
        path_, What,
        [&](const JsonValue& root) {
            groups = Read(root, maxMultiplier);
            return groups.has_value();
        },
        Level);
    warning_ = loaded.Warning;
    return loaded.Root && groups ? std::move(*groups) : std::vector<CopyGroup>{};
}

void CopyGroupStore::Save(const std::vector<CopyGroup>& groups) {
    const std::string text = Write(groups);
    std::lock_guard lock(mutex_);
    const std::int32_t maxMultiplier = maxMultiplier_;
    const JsonFile::Loaded existing = JsonFile::Load(
        path_, What, [&](const JsonValue& root) { return Read(root, maxMultiplier).has_value(); }, Level);
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    if (existing.StillInPlace)
        throw common::Error("No se guardan los grupos de copia para no sobrescribir un archivo que no se puede leer "
                            "ni apartar.");
    common::AtomicFile::WriteText(path_, text,
                                  {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true});
}

std::string CopyGroupStore::Warning() const {
    std::lock_guard lock(mutex_);
    return warning_;
}

}  // namespace vc::core::copy
