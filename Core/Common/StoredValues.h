#pragma once
// Telling the user what of their own files was not used as written: a member of the wrong kind,
// a number out of its range, an entry left out. Every text names the file and the value; it is
// logged as a warning and becomes a FileNotice once per run (a file read again and again is told
// once).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/FieldTable.h"
#include "Core/Common/JsonValue.h"

namespace vc::core::common {

class StoredValues {
public:
    // The longest value shown in a text; a longer one is cut and ends in "…".
    static constexpr std::size_t MaxShown = 40;

    // Tells "«<file name>»: <text>".
    static void Tell(const std::filesystem::path& file, std::string_view text);

    // Tells what one reading of a file refused: the first MaxTold texts one by one, then, when it
    // goes out of scope, one line with how many more there were (a file of hundreds of odd entries
    // stays a readable notice).
    class Teller {
    public:
        static constexpr std::size_t MaxTold = 10;
        explicit Teller(std::filesystem::path file) : file_(std::move(file)) {}
        Teller(const Teller&) = delete;
        Teller& operator=(const Teller&) = delete;
        ~Teller();
        void operator()(std::string_view text);

    private:
        std::filesystem::path file_;
        std::size_t count_ = 0;
    };

    // A value as written, compact (a string in quotes), at most MaxShown characters.
    static std::string Shown(const JsonValue& value);

    // "un número entero", "un número", "true o false", "un texto", "un objeto", "una lista".
    static std::string_view KindText(JsonValueKind kind) noexcept;

    // "«key» vale <written>, que no es <kind>; se usa <used>"; without the written value for a
    // member that must not be shown.
    static std::string WrongKind(std::string_view key, const JsonValue* written, JsonValueKind kind,
                                 std::string_view used);
    static std::string WrongKind(std::string_view key, const JsonValue& written, JsonValueKind kind,
                                 std::string_view used) {
        return WrongKind(key, &written, kind, used);
    }
    // "«key» vale <written>[, fuera de <min> a <max>]; se usa <used>"; the limits are said only of
    // a number written outside them.
    static std::string Replaced(std::string_view key, const JsonValue& written, std::string_view used,
                                const FieldInfo& limits = {});

    // For a record read from `object` over defaults and then normalised into `used`: one phrase
    // per member of the object that `used` does not hold as written (a value of the wrong kind, a
    // number brought into its range; with `texts`, a text replaced too). The value of the member
    // named `hidden` (a secret) is never shown. For a record nested in a member, `within` names
    // that member: a key is shown as "«within › key»".
    template <JsonRecord R>
    static std::vector<std::string> NotTakenAsWritten(const JsonValue& object, const R& used, bool texts = false,
                                                      std::string_view hidden = {}, std::string_view within = {});

private:
    template <class R>
    static std::string UsedText(const Field<R>& field, const R& used) {
        JsonWriter writer(JsonLayout::Compact, JsonEscaping::Relaxed);
        field.Write(writer, used);
        return writer.Take();
    }
};

template <JsonRecord R>
std::vector<std::string> StoredValues::NotTakenAsWritten(const JsonValue& object, const R& used, bool texts,
                                                        std::string_view hidden, std::string_view within) {
    std::vector<std::string> notes;
    const FieldTable<R>& table = R::Fields();
    json_detail::ForEachMember(object, [&](std::string_view key, const JsonValue& value) {
        const Field<R>* f = table.Find(key);
        if (!f || f->Computed || !f->TryRead || !f->Equal) return;
        const std::string shown = within.empty() ? std::string(key) : std::string(within) + " › " + std::string(key);
        R written = used;
        if (!f->TryRead(value, written)) {
            notes.push_back(WrongKind(shown, key == hidden && !hidden.empty() ? nullptr : &value, f->Kind,
                                      key == hidden && !hidden.empty() ? "el valor por defecto" : UsedText(*f, used)));
            return;
        }
        if ((f->Kind == JsonValueKind::String && !texts) || (key == hidden && !hidden.empty())) return;
        if (!f->Equal(written, used)) notes.push_back(Replaced(shown, value, UsedText(*f, used), f->Info));
    });
    return notes;
}

}  // namespace vc::core::common
