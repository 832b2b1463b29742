#pragma once
// The field table of a settings record: its members in declaration (and JSON write) order. A
// record R declares `static const FieldTable<R>& Fields();` and builds the table once:
//
//   const FieldTable<Foo>& Foo::Fields() {
//       static const FieldTable<Foo> table(AbsentKeys::Default, {
//           FieldTable<Foo>::Member<&Foo::Period>("Period", {.Label = "Periodo", .Minimum = 1}),
//           FieldTable<Foo>::Member<&Foo::Color>("Color", {.Label = "Color", .TextKind = "color"}),
//       });
//       return table;
//   }
//
// JsonSerializer reads and writes the record from this table; a settings dialog lists its rows
// from it.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/Common/Field.h"
#include "Core/Common/Numeric.h"

namespace vc::core::common {

// What a key missing from a document gives its member.
enum class AbsentKeys {
    ZeroValue,  // 0, false, empty text, null: the record's own initial value does not survive
    Default,    // the member of a default-constructed record
};

namespace field_detail {

template <class C, class T>
T MemberType(T C::*);

template <class T>
FieldValue ToFieldValue(const T& v) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
                  std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return v ? FieldValue(*v) : FieldValue();
    } else {
        return FieldValue();
    }
}

template <class T>
bool FromFieldValue(T& member, const FieldValue& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
                  std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
        if (const T* v = std::get_if<T>(&value)) {
            member = *v;
            return true;
        }
        return false;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (const std::string* s = std::get_if<std::string>(&value)) {
            member = *s;
            return true;
        }
        if (std::holds_alternative<std::monostate>(value)) {
            member.reset();
            return true;
        }
        return false;
    } else {
        return false;
    }
}

template <class T>
bool SameValue(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (a != a && b != b);
    else
        return a == b;
}

}  // namespace field_detail

template <class R>
class FieldTable {
public:
    FieldTable(AbsentKeys absent, std::initializer_list<Field<R>> fields) : absent_(absent), fields_(fields) {}

    AbsentKeys Absent() const noexcept { return absent_; }
    std::span<const Field<R>> Fields() const noexcept { return fields_; }
    size_t Size() const noexcept { return fields_.size(); }

    // Index of the field with exactly this key, or -1.
    int IndexOf(std::string_view name) const noexcept {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].Name == name) return static_cast<int>(i);
        return -1;
    }

    const Field<R>* Find(std::string_view name) const noexcept {
        const int i = IndexOf(name);
        return i < 0 ? nullptr : &fields_[static_cast<size_t>(i)];
    }

    // Value equality over the members (computed fields left out); NaN equals NaN.
    bool Equal(const R& a, const R& b) const {
        for (const Field<R>& f : fields_)
            if (f.Equal && !f.Equal(a, b)) return false;
        return true;
    }

    // A copy with every numeric field within the finite limits of its FieldInfo.
    R Clamped(const R& record) const {
        const R defaults{};
        R out = record;
        for (const Field<R>& f : fields_)
            if (f.Clamp) f.Clamp(out, f.Info, defaults);
        return out;
    }

    // A field over a data member.
    template <auto M>
    static Field<R> Member(std::string_view name, FieldInfo info = {}) {
        using T = decltype(field_detail::MemberType(M));
        using Codec = JsonCodec<T>;
        Field<R> f;
        f.Name = name;
        f.Kind = Codec::Kind;
        f.Info = info;
        f.Write = [](JsonWriter& w, const R& r) { Codec::Write(w, r.*M); };
        f.Read = [](const JsonValue& v, R& r, std::string_view key) { r.*M = Codec::Read(v, key); };
        f.TryRead = [](const JsonValue& v, R& r) {
            auto x = Codec::TryRead(v);
            if (!x) return false;
            r.*M = std::move(*x);
            return true;
        };
        f.SetZero = [](R& r) { r.*M = T{}; };
        f.Assign = [](R& to, const R& from) { to.*M = from.*M; };
        f.Equal = [](const R& a, const R& b) { return field_detail::SameValue(a.*M, b.*M); };
        f.Get = [](const R& r) { return field_detail::ToFieldValue(r.*M); };
        f.Set = [](R& r, const FieldValue& v) { return field_detail::FromFieldValue(r.*M, v); };
        if constexpr (std::is_same_v<T, std::int32_t>) {
            f.Clamp = [](R& r, const FieldInfo& i, const R&) {
                if (std::isfinite(i.Minimum) && r.*M < i.Minimum) r.*M = SaturateToInt32(std::ceil(i.Minimum));
                if (std::isfinite(i.Maximum) && r.*M > i.Maximum) r.*M = SaturateToInt32(std::floor(i.Maximum));
            };
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            f.Clamp = [](R& r, const FieldInfo& i, const R& defaults) {
                if (!std::isfinite(r.*M)) r.*M = defaults.*M;
                if (std::isfinite(i.Minimum) && r.*M < i.Minimum) r.*M = static_cast<T>(i.Minimum);
                if (std::isfinite(i.Maximum) && r.*M > i.Maximum) r.*M = static_cast<T>(i.Maximum);
            };
        }
        return f;
    }

    // A field computed by a const member function: written at its place, skipped on reading.
    template <auto G>
    static Field<R> Computed(std::string_view name, FieldInfo info = {}) {
        using T = std::remove_cvref_t<decltype((std::declval<const R&>().*G)())>;
        using Codec = JsonCodec<T>;
        Field<R> f;
        f.Name = name;
        f.Kind = Codec::Kind;
        f.Info = info;
        f.Computed = true;
        f.Write = [](JsonWriter& w, const R& r) { Codec::Write(w, (r.*G)()); };
        f.Get = [](const R& r) { return field_detail::ToFieldValue((r.*G)()); };
        return f;
    }

private:
    AbsentKeys absent_;
    std::vector<Field<R>> fields_;
};

}  // namespace vc::core::common
