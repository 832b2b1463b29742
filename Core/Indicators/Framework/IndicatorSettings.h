#pragma once
// The settings object of one indicator instance, whatever its record type: an immutable, shared
// value that knows its type and compares by value. Default-constructed it holds no object.

#include <concepts>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace vc::core::indicators {

// A settings record: copyable, with value equality and its type name for messages.
template <class T>
concept SettingsRecord = std::copyable<T> && std::equality_comparable<T> && requires {
    { T::TypeName } -> std::convertible_to<std::string_view>;
};

namespace indicator_settings_detail {
[[noreturn]] void ThrowWrongType(std::string_view held, std::string_view wanted);
}  // namespace indicator_settings_detail

class IndicatorSettings {
public:
    IndicatorSettings() noexcept = default;

    template <SettingsRecord T>
    requires(!std::same_as<std::remove_cvref_t<T>, IndicatorSettings>)
        IndicatorSettings(T record)  // NOLINT: a record converts to its settings object
        : model_(std::make_shared<const Model<T>>(std::move(record))) {}

    bool HasValue() const noexcept { return model_ != nullptr; }

    // typeid(void) when there is no object.
    std::type_index Type() const noexcept { return model_ ? model_->Type() : std::type_index(typeid(void)); }
    std::string_view TypeName() const noexcept { return model_ ? model_->Name() : std::string_view(); }

    // The record when it is a T, else null.
    template <SettingsRecord T>
    const T* TryAs() const noexcept {
        if (!model_ || model_->Type() != std::type_index(typeid(T))) return nullptr;
        return &static_cast<const Model<T>&>(*model_).Value;
    }

    // The record; an InvalidCastError when it is not a T.
    template <SettingsRecord T>
    const T& As() const {
        if (const T* value = TryAs<T>()) return *value;
        indicator_settings_detail::ThrowWrongType(TypeName(), T::TypeName);
    }

    bool operator==(const IndicatorSettings& o) const noexcept {
        if (model_ == o.model_) return true;
        if (!model_ || !o.model_) return false;
        return model_->Equals(*o.model_);
    }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual std::type_index Type() const noexcept = 0;
        virtual std::string_view Name() const noexcept = 0;
        virtual bool Equals(const Concept& other) const noexcept = 0;
    };

    template <class T>
    struct Model final : Concept {
        explicit Model(T value) : Value(std::move(value)) {}
        std::type_index Type() const noexcept override { return typeid(T); }
        std::string_view Name() const noexcept override { return T::TypeName; }
        bool Equals(const Concept& other) const noexcept override {
            return other.Type() == Type() && static_cast<const Model&>(other).Value == Value;
        }
        T Value;
    };

    std::shared_ptr<const Concept> model_;
};

}  // namespace vc::core::indicators
