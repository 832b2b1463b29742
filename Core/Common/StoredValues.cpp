/*
 * Composes the Spanish sentences about file values that were not used as written, and delivers
 * them. WrongKind and Replaced only build text, quoting the value through Shown; the user sees
 * nothing until that text goes to Tell, directly or through a Teller. A Teller counts the texts of
 * one reading and adds its closing line on destruction, so it has to live as long as that reading.
 */
#include "Core/Common/StoredValues.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::common {

namespace {

std::string Limit(double x) { return FormatNumber(x, "0.##########"); }

}  // namespace

void StoredValues::Tell(const std::filesystem::path& file, std::string_view text) {
    const std::string line = fmt::format("«{}»: {}", file.filename().string(), text);
    // The key holds the full path while the line shows only the file name, so equal texts about
    // same-named files in different folders stay apart. The log follows the answer of Add.
    if (FileNotices::Add(line, file.string() + '\n' + line)) AppLog::Warning(line);
}

StoredValues::Teller::~Teller() {
    if (count_ <= MaxTold) return;
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try {
        const std::size_t more = count_ - MaxTold;
        Tell(file_, more == 1 ? std::string("y otro valor que no se usa como está escrito.")
                              : fmt::format("y otros {} valores que no se usan como están escritos.", more));
    } catch (...) {
        // Telling must never break the reading it follows.
    }
}

// Counts past MaxTold too, because the destructor needs the total: 13 texts give ten lines and
// then "y otros 3 valores".
void StoredValues::Teller::operator()(std::string_view text) {
    if (++count_ <= MaxTold) Tell(file_, text);
}

std::string StoredValues::Shown(const JsonValue& value) {
    JsonWriter writer(JsonLayout::Compact, JsonEscaping::Relaxed);
    writer.Value(value);
    std::string text = writer.Take();
    if (text.size() <= MaxShown) return text;
    // The limit is in bytes, and the "…" comes on top of it. If a two-byte character fills bytes
    // 39 and 40, the cut moves from 40 to 39 and drops it whole.
    std::size_t cut = MaxShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    text.resize(cut);
    return text + "…";
}

std::string_view StoredValues::KindText(JsonValueKind kind) noexcept {
    switch (kind) {
        case JsonValueKind::Integer: return "un número entero";
        case JsonValueKind::Number:
        case JsonValueKind::Single: return "un número";
        case JsonValueKind::Boolean: return "true o false";
        case JsonValueKind::String: return "un texto";
        case JsonValueKind::Record: return "un objeto";
        case JsonValueKind::List: return "una lista";
    }
    return "un valor válido";
}

std::string StoredValues::WrongKind(std::string_view key, const JsonValue* written, JsonValueKind kind,
                                    std::string_view used) {
    // A null pointer keeps the value out of the text; NotTakenAsWritten passes it for the hidden
    // member.
    if (!written) return fmt::format("«{}» no es {}; se usa {}", key, KindText(kind), used);
    std::string shown = Shown(*written);
    // A whole number written with a fraction is no integer: shown with it.
    if (kind == JsonValueKind::Integer && written->is_number_float() && shown.find_first_of(".E") == std::string::npos)
        shown += ".0";
    return fmt::format("«{}» vale {}, que no es {}; se usa {}", key, shown, KindText(kind), used);
}

std::string StoredValues::Replaced(std::string_view key, const JsonValue& written, std::string_view used,
                                   const FieldInfo& limits) {
    // A number within the limits was replaced for another reason, which the limits would misstate.
    const bool within = written.is_number() && written.get<double>() >= limits.Minimum &&
                        written.get<double>() <= limits.Maximum;
    // Stays empty when no bound is finite. For 150 with limits 0 and 100 it becomes ", fuera de 0
    // a 100".
    std::string range;
    if (!within && std::isfinite(limits.Minimum) && std::isfinite(limits.Maximum))
        range = fmt::format(", fuera de {} a {}", Limit(limits.Minimum), Limit(limits.Maximum));
    else if (!within && std::isfinite(limits.Minimum))
        range = fmt::format(", menor que {}", Limit(limits.Minimum));
    else if (!within && std::isfinite(limits.Maximum))
        range = fmt::format(", mayor que {}", Limit(limits.Maximum));
    return fmt::format("«{}» vale {}{}; se usa {}", key, Shown(written), range, used);
}

}  // namespace vc::core::common
