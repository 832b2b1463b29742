/*
 * Turns parsed JSON tokens into C++ scalars for the codec templates. The As functions answer a
 * wrong kind or range with an empty result instead of throwing, so the codecs build two reads on
 * them: a strict one that ends in ThrowWrongKind and a lenient one that passes the empty result
 * on. ForEachElement hands a list's items back to the codecs one at a time.
 */
#include "Core/Common/JsonCodec.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"

namespace vc::core::common::json_detail {

bool IsNull(const JsonValue& v) noexcept { return v.is_null(); }
bool IsObject(const JsonValue& v) noexcept { return v.is_object(); }
bool IsArray(const JsonValue& v) noexcept { return v.is_array(); }

std::optional<std::int32_t> AsInt32(const JsonValue& v) noexcept {
    // Integer tokens only: nlohmann keeps a token with a fraction or an exponent as a float.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        const std::int64_t x = v.get<std::int64_t>();
        if (x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(x);
        return std::nullopt;
    }
    // nlohmann stores a parsed token without a minus sign as unsigned, so 2147483647 is accepted
    // here and 2147483648 refused. The comparison stays unsigned because a huge value cast first
    // could turn negative and pass.
    if (v.is_number_unsigned()) {
        const std::uint64_t x = v.get<std::uint64_t>();
        if (x <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int32_t>(x);
    }
    return std::nullopt;
}

std::optional<double> AsFiniteNumber(const JsonValue& v) noexcept {
    if (!v.is_number()) return std::nullopt;
    // Integer tokens are accepted too, rounded when a double cannot hold them: 9007199254740993
    // reads as 9007199254740992.
    const double x = v.get<double>();
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

std::optional<float> AsFiniteSingle(const JsonValue& v) noexcept {
    const auto x = AsFiniteNumber(v);
    if (!x) return std::nullopt;
    // Values up to half a unit beyond FLT_MAX still round to it; from 2^128 - 2^103 on they
    // round to infinity.
    constexpr double Overflow = 340282356779733661637539395458142568448.0;
    const double a = std::fabs(*x);
    if (a >= Overflow) return std::nullopt;
    // Casting a double beyond FLT_MAX to float is undefined, so this rounding is done by hand:
    // 3.4028235e38 lies just above FLT_MAX and becomes it, while 3.5e38 was refused above.
    if (a > FLT_MAX) return *x > 0 ? FLT_MAX : -FLT_MAX;
    return static_cast<float>(*x);
}

std::optional<bool> AsBoolean(const JsonValue& v) noexcept {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

// The pointer leads into v and holds only while v lives unchanged; nullptr means another kind,
// JSON null included.
const std::string* AsString(const JsonValue& v) noexcept {
    return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

void ForEachMember(const JsonValue& object, const std::function<void(std::string_view, const JsonValue&)>& f) {
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end(); ++it) f(it.key(), it.value());
}

void ForEachElement(const JsonValue& array, const std::function<void(const JsonValue&)>& f) {
    if (!array.is_array()) return;
    for (const JsonValue& e : array) f(e);
}

void ThrowWrongKind(std::string_view key, JsonValueKind kind) {
    std::string_view what;
    switch (kind) {
        case JsonValueKind::Integer: what = "un número entero de 32 bits"; break;
        case JsonValueKind::Number: what = "un número finito"; break;
        case JsonValueKind::Single: what = "un número finito de precisión simple"; break;
        case JsonValueKind::Boolean: what = "true o false"; break;
        case JsonValueKind::String: what = "un texto o null"; break;
        case JsonValueKind::Record: what = "un objeto o null"; break;
        case JsonValueKind::List: what = "una lista o null"; break;
    }
    // An empty key stands for the document itself, which has no name to quote.
    if (key.empty()) throw JsonError(fmt::format("El documento JSON no es {}", what));
    throw JsonError(fmt::format("El valor de \"{}\" no es {}", key, what));
}

}  // namespace vc::core::common::json_detail
