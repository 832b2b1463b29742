#pragma once
// One member of a settings record: its JSON key and value kind, its dialog information, and
// type-erased access to the member. Built by FieldTable<R>::Member / Computed.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Common/FieldInfo.h"
#include "Core/Common/JsonCodec.h"

namespace vc::core::common {

// A scalar field's value, as an editor sees it; monostate stands for null.
using FieldValue = std::variant<std::monostate, bool, std::int32_t, float, double, std::string>;

template <class R>
struct Field {
    std::string_view Name;  // the JSON key, exact letter case
    JsonValueKind Kind = JsonValueKind::String;
    FieldInfo Info;
    bool Computed = false;  // written from a getter; its key is skipped on reading

    void (*Write)(JsonWriter& writer, const R& record) = nullptr;
    // Strict read into the member; a JsonError naming the key on a value of the wrong kind.
    void (*Read)(const JsonValue& value, R& record, std::string_view key) = nullptr;
    // Lenient read: false, and the member untouched, on a value of the wrong kind.
    bool (*TryRead)(const JsonValue& value, R& record) = nullptr;
    void (*SetZero)(R& record) = nullptr;            // 0, false, empty text, null
    void (*Assign)(R& to, const R& from) = nullptr;  // copies this member
    // Whether two records hold the same value in this member (NaN equals NaN); computed fields
    // have none and take no part in equality.
    bool (*Equal)(const R& a, const R& b) = nullptr;
    // Numeric fields: the value brought within Info's finite limits; a non-finite number takes
    // the member of `defaults`.
    void (*Clamp)(R& record, const FieldInfo& info, const R& defaults) = nullptr;
    FieldValue (*Get)(const R& record) = nullptr;
    bool (*Set)(R& record, const FieldValue& value) = nullptr;  // false: wrong alternative
};

}  // namespace vc::core::common
