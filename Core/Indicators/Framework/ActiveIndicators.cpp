#include "Core/Indicators/Framework/ActiveIndicators.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Framework/ActiveIndicatorsStore.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"

namespace fs = std::filesystem;

namespace vc::core::indicators {

using common::JsonValue;

namespace {

ActiveIndicators::Catalog OrAll(ActiveIndicators::Catalog catalog) {
    return catalog ? std::move(catalog) : IndicatorCatalog::All();
}

}  // namespace

ActiveIndicators::ActiveIndicators(Catalog catalog, std::vector<ActiveIndicator> items)
    : catalog_(OrAll(std::move(catalog))) {
    items_.reserve(items.size());
    for (ActiveIndicator& item : items)
        if (catalog_->Contains(item.Key)) items_.push_back(std::move(item));
}

bool ActiveIndicators::Contains(std::string_view key) const noexcept { return Count(key) > 0; }

int ActiveIndicators::Count(std::string_view key) const noexcept {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [&](const auto& i) { return i.Key == key; }));
}

bool ActiveIndicators::CanAdd(std::string_view key) const noexcept {
    const Indicator* indicator = catalog_->Find(key);
    return indicator && (indicator->AllowsSeveral() || !Contains(key));
}

const ActiveIndicator* ActiveIndicators::Find(std::string_view id) const noexcept {
    for (const ActiveIndicator& item : items_)
        if (item.Id() == id) return &item;
    return nullptr;
}

std::vector<IndicatorSelection> ActiveIndicators::Selections() const {
    std::vector<IndicatorSelection> selections;
    for (const ActiveIndicator& item : items_)
        if (item.Visible) selections.push_back({item.Key, item.Settings, item.InstanceId});
    return selections;
}

std::string ActiveIndicators::IdOf(std::string_view key, int number) { return fmt::format("{}#{}", key, number); }

std::string_view ActiveIndicators::KeyOf(std::string_view id) noexcept { return id.substr(0, id.find('#')); }

int ActiveIndicators::NextNumber(std::string_view key) const {
    if (!Find(key)) return 1;
    int n = 2;
    while (Find(IdOf(key, n))) ++n;
    return n;
}

ActiveIndicators ActiveIndicators::With(std::vector<ActiveIndicator> items) const {
    return ActiveIndicators(catalog_, std::move(items));
}

ActiveIndicators ActiveIndicators::Add(std::string_view key) const {
    if (!CanAdd(key)) return *this;
    const int n = NextNumber(key);
    std::vector<ActiveIndicator> items = items_;
    items.push_back({std::string(key), catalog_->At(key).NewInstanceSettings(n), true,
                     n == 1 ? std::nullopt : std::optional<std::string>(IdOf(key, n))});
    return ActiveIndicators(catalog_, std::move(items), true);
}

ActiveIndicators ActiveIndicators::Remove(std::string_view id) const {
    std::vector<ActiveIndicator> items;
    for (const ActiveIndicator& item : items_)
        if (item.Id() != id) items.push_back(item);
    return ActiveIndicators(catalog_, std::move(items), true);
}

ActiveIndicators ActiveIndicators::SetVisible(std::string_view id, bool visible) const {
    std::vector<ActiveIndicator> items = items_;
    for (ActiveIndicator& item : items)
        if (item.Id() == id) item.Visible = visible;
    return ActiveIndicators(catalog_, std::move(items), true);
}

ActiveIndicators ActiveIndicators::SetSettings(std::string_view id, IndicatorSettings settings) const {
    std::vector<ActiveIndicator> items = items_;
    for (ActiveIndicator& item : items)
        if (item.Id() == id) item.Settings = settings;
    return ActiveIndicators(catalog_, std::move(items), true);
}

ActiveIndicators ActiveIndicators::Factory(std::span<const std::string_view> keys, int averagePeriod, Catalog catalog) {
    catalog = OrAll(std::move(catalog));
    std::vector<ActiveIndicator> items;
    for (std::string_view key : keys) {
        const Indicator* indicator = catalog->Find(key);
        if (!indicator) continue;
        IndicatorSettings settings = indicator->DefaultSettings();
        if (key == "sma" || key == "ema") {
            if (const auto* average = settings.TryAs<MovingAverageSettings>()) {
                MovingAverageSettings withPeriod = *average;
                withPeriod.Period = averagePeriod;
                settings = withPeriod;
            }
        }
        items.push_back({std::string(key), std::move(settings), true, std::nullopt});
    }
    return ActiveIndicators(std::move(catalog), std::move(items), true);
}

ActiveIndicators ActiveIndicators::Defaults(Catalog catalog) {
    return Factory(FactoryKeys, MainAveragePeriod, std::move(catalog));
}

ActiveIndicators ActiveIndicators::SidePaneDefaults(int averagePeriod, Catalog catalog) {
    return Factory(SidePaneFactoryKeys, averagePeriod, std::move(catalog));
}

std::string ActiveIndicators::ToJson() const {
    common::JsonWriter writer;
    writer.BeginObject();
    for (const ActiveIndicator& item : items_) {
        writer.Key(item.Id());
        writer.BeginObject();
        writer.Key("visible");
        writer.Boolean(item.Visible);
        writer.Key("settings");
        if (const Indicator* indicator = catalog_->Find(item.Key))
            writer.Value(indicator->SettingsToJson(item.Settings));
        else
            writer.Null();
        writer.EndObject();
    }
    writer.EndObject();
    return writer.Take();
}

ActiveIndicators ActiveIndicators::FromJson(std::string_view text, Catalog catalog) {
    std::shared_ptr<const JsonValue> document;
    try {
        document = common::JsonDocument::ParseShared(text);
    } catch (const common::JsonError&) {
        return ActiveIndicators(std::move(catalog));
    }
    return FromTree(*document, std::move(catalog));
}

ActiveIndicators ActiveIndicators::FromTree(const JsonValue& document, Catalog catalog) {
    return Read(document, std::move(catalog)).Set;
}

ActiveIndicators::Reading ActiveIndicators::Read(const JsonValue& document, Catalog catalog) {
    catalog = OrAll(std::move(catalog));
    std::vector<ActiveIndicator> items;
    std::vector<std::string> notes;
    std::vector<std::string> unread;
    if (!document.is_object()) return {ActiveIndicators(std::move(catalog), std::move(items), true), {}, {}};
    const auto keptAside = [&](const std::string& name, std::string why) {
        notes.push_back(std::move(why) + "; se conserva en el fichero sin usarlo");
        unread.push_back(name);
    };
    for (auto it = document.begin(); it != document.end(); ++it) {
        const std::string& name = it.key();
        const JsonValue& value = it.value();
        const std::string_view key = KeyOf(name);
        const Indicator* indicator = catalog->Find(key);
        if (!indicator) {
            keptAside(name, fmt::format("«{}» no es un indicador conocido", name));
            continue;
        }
        if (!value.is_object()) {
            keptAside(name, fmt::format("el indicador «{}» vale {}, que no es un objeto", name,
                                        common::StoredValues::Shown(value)));
            continue;
        }
        const bool seen = std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.Key == key; });
        if (seen && !indicator->AllowsSeveral()) {  // the first one wins
            keptAside(name, fmt::format("el indicador «{}» solo admite una instancia y ya hay otra", name));
            continue;
        }

        const auto note = [&](const std::string& text) {
            notes.push_back(fmt::format("el indicador «{}»: {}", name, text));
        };
        const auto visible = value.find("visible");
        if (visible != value.end() && !visible->is_boolean())
            note(common::StoredValues::WrongKind("visible", *visible, common::JsonValueKind::Boolean, "true"));
        const auto settings = value.find("settings");
        const JsonValue* node = settings == value.end() || settings->is_null() ? nullptr : &*settings;
        if (node && !node->is_object())
            note(common::StoredValues::WrongKind("settings", *node, common::JsonValueKind::Record,
                                                 "los ajustes por defecto"));
        std::vector<std::string> settingNotes;
        IndicatorSettings read = ParseSettings(*indicator, node, &settingNotes);
        for (const std::string& text : settingNotes) note(text);
        items.push_back({std::string(key), std::move(read),
                         visible == value.end() || !visible->is_boolean() || visible->get<bool>(),
                         name == key ? std::nullopt : std::optional<std::string>(name)});
    }
    return {ActiveIndicators(std::move(catalog), std::move(items), true), std::move(notes), std::move(unread)};
}

bool ActiveIndicators::IsSetDocument(const JsonValue& document, const Catalog& catalog) {
    if (!document.is_object()) return false;
    if (document.empty()) return true;
    const Catalog all = OrAll(catalog);
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (all->Find(KeyOf(it.key()))) return true;
        if (it.value().is_object()) return true;  // an entry, maybe of an indicator this program does not know
    }
    return false;
}

IndicatorSettings ActiveIndicators::ParseSettings(const Indicator& indicator, const JsonValue* node,
                                                  std::vector<std::string>* notes) {
    if (!node || !node->is_object()) return indicator.DefaultSettings();
    const IndicatorSettingsType* type = IndicatorSettingsJson::Default().GetTypeInfo(indicator.SettingsType());
    if (!type || !type->ReadStored) return indicator.DefaultSettings();
    std::vector<std::string> told;
    IndicatorSettings settings = type->ReadStored(*node, indicator.DefaultSettings(), told);
    if (notes) *notes = std::move(told);
    return settings;
}

fs::path ActiveIndicators::SidePaneFile(const fs::path& mainFile, int pane) {
    return mainFile.parent_path() / fmt::format("indicators-side{}.json", pane);
}

void ActiveIndicators::Save(const fs::path& path) const { ActiveIndicatorsStore::For(path).Save(*this); }

ActiveIndicators ActiveIndicators::Load(const fs::path& path, Catalog catalog) {
    return ActiveIndicatorsStore::For(path).Load(std::move(catalog));
}

ActiveIndicators ActiveIndicators::LoadOrDefaults(const fs::path& path, const DefaultsFactory& factory) {
    if (path.empty()) return factory ? factory() : Defaults();
    return ActiveIndicatorsStore::For(path).LoadOrDefaults(factory);
}

}  // namespace vc::core::indicators
