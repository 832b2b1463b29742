/*
 * Turns an IBKR error code and its raw message into one Spanish text for the user. Explain looks
 * the code up in a fixed table, falls back to a generic reason, and appends the broker's own words
 * once Clean has stripped tags, collapsed blanks and limited the length.
 */
#include "Core/Brokers/Ib/BrokerRejectionReason.h"

#include <unordered_map>

#include <fmt/format.h>

namespace vc::core::brokers {

namespace {

const std::unordered_map<std::int32_t, std::string_view>& Reasons() {
    // Built on the first call and shared afterwards; the language makes that initialisation
    // thread-safe. The views point at string literals, so they stay valid.
    static const std::unordered_map<std::int32_t, std::string_view> reasons{
        {201,
         "margen insuficiente: la cuenta no tiene fondos para cubrir el margen de esta orden (prueba con menos "
         "contratos o con el micro)"},
        {110, "el precio no respeta el tick mínimo del contrato"},
        {103, "identificador de orden duplicado"},
        {104, "la orden ya está ejecutada y no se puede modificar"},
        {135, "IBKR no encuentra la orden (ya estaba ejecutada o cancelada)"},
        {161, "la orden no se puede cancelar en su estado actual (ya ejecutada o cancelada)"},
        {200, "IBKR no reconoce el contrato"},
        {321, "IBKR no valida la orden (revisa cuenta, contrato y tipo de orden)"},
        {10147, "IBKR no encuentra la orden a cancelar"},
        {10148, "la orden ya estaba cancelada o ejecutada"},
        {10149, "la orden no se puede modificar en su estado actual"},
        {10311, "IBKR exige confirmar la orden en el Gateway (precio fuera de rango)"},
    };
    return reasons;
}

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// In UTF-8 every byte after the first of a character has the form 10xxxxxx, so the top two bits
// identify it.
bool IsContinuationByte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string BrokerRejectionReason::Clean(std::string_view message) {
    // Tags first (a tag is "<", at least one character other than ">", then ">"), then blanks.
    std::string untagged;
    untagged.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '<') {
            const std::size_t close = message.find('>', i + 1);
            // A "<" with no ">" after it, or an empty "<>", stays as ordinary text.
            if (close != std::string_view::npos && close > i + 1) {
                // The blank keeps words apart: "a<br>b" becomes "a b". Any surplus blanks are
                // merged by the next loop.
                untagged += ' ';
                i = close;
                continue;
            }
        }
        untagged += message[i];
    }
    std::string clean;
    clean.reserve(untagged.size());
    for (const char c : untagged) {
        if (!IsSpace(c))
            clean += c;
        else if (!clean.empty() && clean.back() != ' ')
            clean += ' ';
    }
    if (!clean.empty() && clean.back() == ' ') clean.pop_back();
    // Characters, not bytes: a cut never splits a UTF-8 sequence.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (IsContinuationByte(clean[i])) continue;
        // Reached only at the first byte of character 221, so a text of exactly 220 characters
        // stays whole and i is a character boundary.
        if (characters == MaxCleanLength) return clean.substr(0, i) + "…";
        ++characters;
    }
    return clean;
}

std::string BrokerRejectionReason::Explain(std::int32_t code, std::string_view brokerMessage) {
    const auto known = Reasons().find(code);
    std::string text = fmt::format("{} (código {})", known != Reasons().end() ? known->second : "IBKR no la acepta", code);
    const std::string clean = Clean(brokerMessage);
    // A message made only of tags or blanks cleans to nothing and adds no sentence.
    if (!clean.empty()) text += ". IBKR dice: " + clean;
    return text;
}

}  // namespace vc::core::brokers
