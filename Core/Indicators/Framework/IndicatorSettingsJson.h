#pragma once
// The JSON context of the indicator settings records: the one place that knows which settings
// types can be written and read (every record of the indicator catalogue, the volume-profile
// parameters and the scalar kinds of their members), by the program's JSON rules with the
// indented layout. Reading a document directly gives a key that does not occur the zero value of
// its member; the indicators lay stored settings over their defaults before reading (Indicator).
// Created once on first use, read-only afterwards, safe from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Core/Common/JsonSerializer.h"
#include "Core/Indicators/Framework/IndicatorSettingsType.h"

namespace vc::core::indicators {

class IndicatorSettingsJson {
public:
    static const IndicatorSettingsJson& Default();

    // Every served type, records first.
    std::span<const IndicatorSettingsType> Types() const noexcept { return types_; }

    // The description of a served type; null for any other.
    const IndicatorSettingsType* GetTypeInfo(std::type_index type) const noexcept;

    template <class T>
    const IndicatorSettingsType* TypeInfo() const noexcept {
        return GetTypeInfo(typeid(T));
    }

    // The description of a served settings record; an InvalidOperationError "Los ajustes <name> no
    // estan en IndicatorSettingsJson" for any other type.
    const IndicatorSettingsType& RequireRecord(std::type_index type, std::string_view name) const;

    // The record's document ("null" for none). A JsonError, and no text, for a non-finite number.
    template <SettingsRecord R>
    std::string Write(const std::optional<R>& record) const {
        (void)RequireRecord(typeid(R), R::TypeName);
        return common::JsonSerializer::ToText(record);
    }

    // The record of a document, or none for the document null; a JsonError for any break of the
    // reading rules.
    template <SettingsRecord R>
    std::optional<R> Read(std::string_view text) const {
        (void)RequireRecord(typeid(R), R::TypeName);
        return common::JsonSerializer::FromText<std::optional<R>>(text);
    }

    IndicatorSettingsJson(const IndicatorSettingsJson&) = delete;
    IndicatorSettingsJson& operator=(const IndicatorSettingsJson&) = delete;

private:
    IndicatorSettingsJson();

    std::vector<IndicatorSettingsType> types_;
};

}  // namespace vc::core::indicators
