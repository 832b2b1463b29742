#pragma once
// Reads and writes values by their JsonCodec and records by their FieldTable, through the one
// JsonWriter and the JsonDocument reading rules.
//
// Writing a record: "{", every field in table order (computed ones too, none ever left out),
// "}". Reading a record: each member's key is looked up exactly among the table's keys; keys the
// table does not declare, and computed keys, are skipped with their whole value; a repeated key
// takes its last value; a key that does not occur gives its member the zero value or the
// default, as the table says. Any value of the wrong kind fails the whole read (JsonError);
// nothing partial is returned.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/FieldTable.h"
#include "Core/Common/JsonCodec.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"

namespace vc::core::common {

class JsonSerializer {
public:
    template <class T>
    static void Write(JsonWriter& writer, const T& value) {
        if constexpr (JsonRecord<T>)
            WriteRecord(writer, value);
        else
            JsonCodec<T>::Write(writer, value);
    }

    // The whole document as text; a JsonError (and no text) for a non-finite number.
    template <class T>
    static std::string ToText(const T& value, JsonLayout layout = JsonLayout::Indented) {
        JsonWriter writer(layout);
        Write(writer, value);
        return writer.Take();
    }

    // A value from a tree. A record type needs an object; std::optional<Record> also takes null.
    template <class T>
    static T FromTree(const JsonValue& tree) {
        if constexpr (JsonRecord<T>) {
            if (!json_detail::IsObject(tree)) json_detail::ThrowWrongKind({}, JsonValueKind::Record);
            return ReadRecord<T>(tree);
        } else {
            return JsonCodec<T>::Read(tree, {});
        }
    }

    template <class T>
    static T FromText(std::string_view text) {
        const std::shared_ptr<const JsonValue> tree = JsonDocument::ParseShared(text);
        return FromTree<T>(*tree);
    }

    template <JsonRecord R>
    static void WriteRecord(JsonWriter& writer, const R& record) {
        writer.BeginObject();
        for (const Field<R>& f : R::Fields().Fields()) {
            writer.Key(f.Name);
            f.Write(writer, record);
        }
        writer.EndObject();
    }

    // Strict read of an object by the table.
    template <JsonRecord R>
    static R ReadRecord(const JsonValue& object) {
        const FieldTable<R>& table = R::Fields();
        std::vector<const JsonValue*> slots(table.Size(), nullptr);
        Collect(table, object, slots);
        R record{};
        for (size_t i = 0; i < slots.size(); ++i) {
            const Field<R>& f = table.Fields()[i];
            if (f.Computed) continue;
            if (slots[i])
                f.Read(*slots[i], record, f.Name);
            else if (table.Absent() == AbsentKeys::ZeroValue)
                f.SetZero(record);
        }
        return record;
    }

    // Field-by-field read over `base`: a member whose key is missing or holds a value of the wrong
    // kind keeps the value it has in `base`. Never fails.
    template <JsonRecord R>
    static R ReadRecordLenient(const JsonValue& object, R base) {
        const FieldTable<R>& table = R::Fields();
        std::vector<const JsonValue*> slots(table.Size(), nullptr);
        Collect(table, object, slots);
        for (size_t i = 0; i < slots.size(); ++i) {
            const Field<R>& f = table.Fields()[i];
            if (!f.Computed && slots[i]) (void)f.TryRead(*slots[i], base);
        }
        return base;
    }

private:
    template <JsonRecord R>
    static void Collect(const FieldTable<R>& table, const JsonValue& object, std::vector<const JsonValue*>& slots) {
        json_detail::ForEachMember(object, [&](std::string_view key, const JsonValue& value) {
            const int i = table.IndexOf(key);
            if (i >= 0) slots[static_cast<size_t>(i)] = &value;
        });
    }
};

// A record held by value (a list element, a member that is never null): null is not accepted.
template <JsonRecord R>
struct JsonCodec<R> {
    static constexpr JsonValueKind Kind = JsonValueKind::Record;
    static void Write(JsonWriter& w, const R& v) { JsonSerializer::WriteRecord(w, v); }
    static R Read(const JsonValue& v, std::string_view key) {
        if (!json_detail::IsObject(v)) json_detail::ThrowWrongKind(key, Kind);
        return JsonSerializer::ReadRecord<R>(v);
    }
    static std::optional<R> TryRead(const JsonValue& v) {
        if (!json_detail::IsObject(v)) return std::nullopt;
        return JsonSerializer::ReadRecordLenient<R>(v, R{});
    }
};

template <JsonRecord R>
void JsonCodec<std::optional<R>>::Write(JsonWriter& w, const std::optional<R>& v) {
    if (v)
        JsonSerializer::WriteRecord(w, *v);
    else
        w.Null();
}

template <JsonRecord R>
std::optional<R> JsonCodec<std::optional<R>>::Read(const JsonValue& v, std::string_view key) {
    if (json_detail::IsNull(v)) return std::nullopt;
    if (!json_detail::IsObject(v)) json_detail::ThrowWrongKind(key, Kind);
    return JsonSerializer::ReadRecord<R>(v);
}

template <JsonRecord R>
std::optional<std::optional<R>> JsonCodec<std::optional<R>>::TryRead(const JsonValue& v) {
    if (json_detail::IsNull(v)) return std::optional<R>();
    if (!json_detail::IsObject(v)) return std::nullopt;
    return std::optional<R>(JsonSerializer::ReadRecordLenient<R>(v, R{}));
}

}  // namespace vc::core::common
