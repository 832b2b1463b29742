#pragma once
// How one C++ value type is written to and read from JSON, by the program's value kinds:
//  std::int32_t  integer: a number token without fraction or exponent, 32-bit range;
//  double        number: any finite number;
//  float         number (single precision): finite at 32 bits;
//  bool          true/false only;
//  std::string   string: a string token, or null (read as the empty text);
//  std::optional<std::string>  string or null;
//  std::optional<R> of a record R (one with a FieldTable)  object or null;
//  std::vector<E>, std::optional<std::vector<E>>  array (or null: empty / absent), elements by E.
// Read is strict (a JsonError naming the key); TryRead gives no value for a token of the wrong
// kind, for stores that fall back to a default field by field.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Common/JsonWriter.h"

namespace vc::core::common {

enum class JsonValueKind {
    Integer,
    Number,
    Single,
    Boolean,
    String,
    Record,
    List,
};

template <class R>
class FieldTable;

// A record type: one with `static const FieldTable<R>& Fields()`.
template <class R>
concept JsonRecord = requires {
    { R::Fields() } -> std::same_as<const FieldTable<R>&>;
};

template <class T>
struct JsonCodec;

namespace json_detail {

bool IsNull(const JsonValue& v) noexcept;
bool IsObject(const JsonValue& v) noexcept;
bool IsArray(const JsonValue& v) noexcept;
std::optional<std::int32_t> AsInt32(const JsonValue& v) noexcept;
std::optional<double> AsFiniteNumber(const JsonValue& v) noexcept;
std::optional<float> AsFiniteSingle(const JsonValue& v) noexcept;
std::optional<bool> AsBoolean(const JsonValue& v) noexcept;
const std::string* AsString(const JsonValue& v) noexcept;
void ForEachMember(const JsonValue& object, const std::function<void(std::string_view, const JsonValue&)>& f);
void ForEachElement(const JsonValue& array, const std::function<void(const JsonValue&)>& f);
[[noreturn]] void ThrowWrongKind(std::string_view key, JsonValueKind kind);

// Strict read of a value that must be of one scalar kind.
template <class T>
T Require(std::optional<T> value, std::string_view key, JsonValueKind kind) {
    if (!value) ThrowWrongKind(key, kind);
    return *value;
}

}  // namespace json_detail

template <>
struct JsonCodec<std::int32_t> {
    static constexpr JsonValueKind Kind = JsonValueKind::Integer;
    static void Write(JsonWriter& w, std::int32_t v) { w.Integer(v); }
    static std::int32_t Read(const JsonValue& v, std::string_view key) {
        return json_detail::Require(json_detail::AsInt32(v), key, Kind);
    }
    static std::optional<std::int32_t> TryRead(const JsonValue& v) { return json_detail::AsInt32(v); }
};

template <>
struct JsonCodec<double> {
    static constexpr JsonValueKind Kind = JsonValueKind::Number;
    static void Write(JsonWriter& w, double v) { w.Number(v); }
    static double Read(const JsonValue& v, std::string_view key) {
        return json_detail::Require(json_detail::AsFiniteNumber(v), key, Kind);
    }
    static std::optional<double> TryRead(const JsonValue& v) { return json_detail::AsFiniteNumber(v); }
};

template <>
struct JsonCodec<float> {
    static constexpr JsonValueKind Kind = JsonValueKind::Single;
    static void Write(JsonWriter& w, float v) { w.Single(v); }
    static float Read(const JsonValue& v, std::string_view key) {
        return json_detail::Require(json_detail::AsFiniteSingle(v), key, Kind);
    }
    static std::optional<float> TryRead(const JsonValue& v) { return json_detail::AsFiniteSingle(v); }
};

template <>
struct JsonCodec<bool> {
    static constexpr JsonValueKind Kind = JsonValueKind::Boolean;
    static void Write(JsonWriter& w, bool v) { w.Boolean(v); }
    static bool Read(const JsonValue& v, std::string_view key) {
        return json_detail::Require(json_detail::AsBoolean(v), key, Kind);
    }
    static std::optional<bool> TryRead(const JsonValue& v) { return json_detail::AsBoolean(v); }
};

template <>
struct JsonCodec<std::string> {
    static constexpr JsonValueKind Kind = JsonValueKind::String;
    static void Write(JsonWriter& w, const std::string& v) { w.String(v); }
    static std::string Read(const JsonValue& v, std::string_view key) {
        if (const std::string* s = json_detail::AsString(v)) return *s;
        if (json_detail::IsNull(v)) return {};
        json_detail::ThrowWrongKind(key, Kind);
    }
    static std::optional<std::string> TryRead(const JsonValue& v) {
        if (const std::string* s = json_detail::AsString(v)) return *s;
        return std::nullopt;
    }
};

template <>
struct JsonCodec<std::optional<std::string>> {
    static constexpr JsonValueKind Kind = JsonValueKind::String;
    static void Write(JsonWriter& w, const std::optional<std::string>& v) {
        if (v)
            w.String(*v);
        else
            w.Null();
    }
    static std::optional<std::string> Read(const JsonValue& v, std::string_view key) {
        if (const std::string* s = json_detail::AsString(v)) return *s;
        if (json_detail::IsNull(v)) return std::nullopt;
        json_detail::ThrowWrongKind(key, Kind);
    }
    static std::optional<std::optional<std::string>> TryRead(const JsonValue& v) {
        if (const std::string* s = json_detail::AsString(v)) return std::optional<std::string>(*s);
        if (json_detail::IsNull(v)) return std::optional<std::string>();
        return std::nullopt;
    }
};

// A nested record or a list, read and written through the record's field table.
class JsonSerializer;

template <JsonRecord R>
struct JsonCodec<std::optional<R>> {
    static constexpr JsonValueKind Kind = JsonValueKind::Record;
    static void Write(JsonWriter& w, const std::optional<R>& v);
    static std::optional<R> Read(const JsonValue& v, std::string_view key);
    static std::optional<std::optional<R>> TryRead(const JsonValue& v);
};

template <class E>
struct JsonCodec<std::vector<E>> {
    static constexpr JsonValueKind Kind = JsonValueKind::List;
    static void Write(JsonWriter& w, const std::vector<E>& v) {
        w.BeginArray();
        for (const E& e : v) JsonCodec<E>::Write(w, e);
        w.EndArray();
    }
    static std::vector<E> Read(const JsonValue& v, std::string_view key) {
        if (json_detail::IsNull(v)) return {};
        if (!json_detail::IsArray(v)) json_detail::ThrowWrongKind(key, Kind);
        std::vector<E> out;
        json_detail::ForEachElement(v, [&](const JsonValue& e) { out.push_back(JsonCodec<E>::Read(e, key)); });
        return out;
    }
    static std::optional<std::vector<E>> TryRead(const JsonValue& v) {
        if (!json_detail::IsArray(v)) return std::nullopt;
        std::vector<E> out;
        bool ok = true;
        json_detail::ForEachElement(v, [&](const JsonValue& e) {
            if (!ok) return;
            if (auto x = JsonCodec<E>::TryRead(e))
                out.push_back(std::move(*x));
            else
                ok = false;
        });
        if (!ok) return std::nullopt;
        return out;
    }
};

template <class E>
struct JsonCodec<std::optional<std::vector<E>>> {
    static constexpr JsonValueKind Kind = JsonValueKind::List;
    static void Write(JsonWriter& w, const std::optional<std::vector<E>>& v) {
        if (v)
            JsonCodec<std::vector<E>>::Write(w, *v);
        else
            w.Null();
    }
    static std::optional<std::vector<E>> Read(const JsonValue& v, std::string_view key) {
        if (json_detail::IsNull(v)) return std::nullopt;
        return JsonCodec<std::vector<E>>::Read(v, key);
    }
    static std::optional<std::optional<std::vector<E>>> TryRead(const JsonValue& v) {
        if (json_detail::IsNull(v)) return std::optional<std::vector<E>>();
        if (auto list = JsonCodec<std::vector<E>>::TryRead(v)) return std::optional<std::vector<E>>(std::move(*list));
        return std::nullopt;
    }
};

}  // namespace vc::core::common
