#pragma once
// One attributed property of a settings record: its name, value kind and dialog information, with
// read access on any settings object of its record type and a copy-with for the dialog's result.

#include <string_view>
#include <typeindex>

#include "Core/Common/Field.h"
#include "Core/Indicators/Framework/IndicatorSettings.h"
#include "Core/Indicators/Framework/SettingAttribute.h"

namespace vc::core::indicators {

class SettingField {
public:
    // A field of R's table, which lives for the whole run.
    template <SettingsRecord R>
    static SettingField Of(const common::Field<R>& field) {
        SettingField f(typeid(R));
        f.field_ = &field;
        f.name_ = field.Name;
        f.kind_ = field.Kind;
        f.get_ = [](const void* p, const IndicatorSettings& s) {
            return static_cast<const common::Field<R>*>(p)->Get(s.As<R>());
        };
        f.with_ = [](const void* p, const IndicatorSettings& s, const common::FieldValue& v, bool& ok) {
            R copy = s.As<R>();
            ok = static_cast<const common::Field<R>*>(p)->Set(copy, v);
            return IndicatorSettings(std::move(copy));
        };
        f.info_ = field.Info;
        return f;
    }

    // The property's name, which is also its JSON key.
    std::string_view Name() const noexcept { return name_; }
    // The value type: Integer, Number, Single, Boolean or String.
    common::JsonValueKind Kind() const noexcept { return kind_; }
    const SettingAttribute& Info() const noexcept { return info_; }
    // The settings record type the property belongs to.
    std::type_index Owner() const noexcept { return owner_; }

    // The property's value on settings of the owner type (an InvalidCastError for another type);
    // monostate for a null text.
    common::FieldValue Get(const IndicatorSettings& settings) const { return get_(field_, settings); }

    // A copy of the settings with this property set; an InvalidCastError when the settings are of
    // another type or the value of another kind.
    IndicatorSettings With(const IndicatorSettings& settings, const common::FieldValue& value) const;

    bool operator==(const SettingField& o) const noexcept { return field_ == o.field_; }

private:
    explicit SettingField(std::type_index owner) : owner_(owner) {}

    const void* field_ = nullptr;
    std::type_index owner_;
    std::string_view name_;
    common::JsonValueKind kind_ = common::JsonValueKind::String;
    SettingAttribute info_;
    common::FieldValue (*get_)(const void*, const IndicatorSettings&) = nullptr;
    IndicatorSettings (*with_)(const void*, const IndicatorSettings&, const common::FieldValue&, bool&) = nullptr;
};

}  // namespace vc::core::indicators
