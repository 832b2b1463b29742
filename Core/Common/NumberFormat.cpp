/*
 * Formats numbers by standard patterns such as N2 or by custom ones with placeholders and
 * sections, using the culture's decimal and group signs. Both entry points split the value into a
 * sign and a Decimal of plain digits, and FormatDecimal does the rest. Rounding, scaling by 100
 * and layout all work on those digits, so no further binary rounding creeps in. RoundTo has to run
 * before Body, which only places digits.
 */
#include "Core/Common/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

namespace vc::core::common {

namespace {

struct CultureSymbols {
    char decimal;
    char group;
};

CultureSymbols SymbolsOf(NumberCulture c) {
    return c == NumberCulture::Spanish ? CultureSymbols{',', '.'} : CultureSymbols{'.', ','};
}

// |value| = 0.d1d2d3... x 10^point; digits has no leading or trailing zeros ("" for zero).
struct Decimal {
    std::string digits;
    int point = 0;
};

// Takes the shortest digits that read back to the same double: 1234.5 gives digits 12345 and point
// 4, 0.05 gives 5 and point -1.
Decimal ShortestDigits(double magnitude) {
    Decimal d;
    if (magnitude == 0) return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    const auto e = s.find('e');
    for (char c : s.substr(0, e))
        if (c != '.') d.digits.push_back(c);
    d.point = std::atoi(std::string(s.substr(e + 1)).c_str()) + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

Decimal IntegerDigits(unsigned long long magnitude) {
    Decimal d;
    if (magnitude == 0) return d;
    d.digits = std::to_string(magnitude);
    // Set before the zeros are stripped, since point counts them: 1500 becomes digits 15 with
    // point 4.
    d.point = static_cast<int>(d.digits.size());
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Keeps `decimals` fractional digits, rounding the dropped ones halves away from zero.
void RoundTo(Decimal& d, int decimals) {
    // The number of leading digits that survive. It can be 0 and still round up: 0.06 to one
    // decimal has point -1, keeps none, and the 6 carries to 0.1. Below 0 the value is under a
    // tenth of the last place, so it becomes zero.
    const long keep = static_cast<long>(d.point) + decimals;
    if (keep >= static_cast<long>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // Looks at the shortest decimal digits, so 1.005 to two decimals gives 1.01 although the
    // stored double lies slightly below 1.005.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        // All kept digits were nines, or none were kept, so a new leading 1 moves the point: 9.996
        // to two decimals turns 999 into 1000 with point 2, that is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.point++;
        } else {
            d.digits[static_cast<size_t>(i)]++;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

char DigitAt(const Decimal& d, long position) {  // position 0 = first digit left of the point
    const long idx = static_cast<long>(d.point) - 1 - position;
    // Positions outside the stored digits read as 0, which restores stripped zeros and supplies
    // padding.
    if (idx < 0 || idx >= static_cast<long>(d.digits.size())) return '0';
    return d.digits[static_cast<size_t>(idx)];
}

// The digits of an already rounded decimal as integer part and fraction part.
std::string Body(const Decimal& d, int minInt, int minDec, int maxDec, bool groups, CultureSymbols sym) {
    std::string integer;
    // A value below 1 has no integer digits of its own, so with minInt 0 it starts at the decimal
    // sign, as in .5.
    const int intDigits = d.digits.empty() ? 0 : std::max(d.point, 0);
    const int count = std::max(intDigits, minInt);
    for (int pos = count - 1; pos >= 0; --pos) {
        integer.push_back(DigitAt(d, pos));
        if (groups && pos > 0 && pos % 3 == 0) integer.push_back(sym.group);
    }
    std::string frac;
    // Writes maxDec digits, then trims zeros down to minDec: 1.5 with minDec 1 and maxDec 3 goes
    // from 500 back to 5.
    for (int k = 1; k <= maxDec; ++k) frac.push_back(DigitAt(d, -k));
    while (static_cast<int>(frac.size()) > minDec && frac.back() == '0') frac.pop_back();
    if (frac.empty()) return integer;
    return integer + sym.decimal + frac;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "Infinity" : "-Infinity";
}

struct Section {
    std::string prefix;
    std::string suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool groups = false;
    bool percent = false;
};

// Splits at semicolons outside quotes and escapes. Quotes and backslashes are left in for
// ParseSection to interpret, and the result has at least one section even for an empty pattern.
std::vector<std::string> SplitSections(std::string_view pattern) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
            sections.back().push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            sections.back().push_back(c);
        } else if (c == '\\' && i + 1 < pattern.size()) {
            sections.back().push_back(c);
            sections.back().push_back(pattern[++i]);
        } else if (c == ';') {
            sections.emplace_back();
        } else {
            sections.back().push_back(c);
        }
    }
    return sections;
}

// Reads one section into counts and literals. For #,##0.0 'km' it finds four integer placeholders
// with the first 0 in fourth place, so minInt is 1; grouping is on, minDec and maxDec are 1, and
// the suffix is " km".
Section ParseSection(std::string_view s) {
    Section sec;
    bool seenDigit = false, seenPoint = false, seenZeroInt = false;
    int intPlaceholders = 0, firstZeroFromRight = 0;
    std::string pending;  // literals since the last placeholder
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            size_t end = s.find(c, i + 1);
            // An unclosed quote takes the rest of the section as literal text.
            if (end == std::string_view::npos) end = s.size();
            pending.append(s.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\' && i + 1 < s.size()) {
            pending.push_back(s[++i]);
        } else if (c == '0' || c == '#') {
            if (!seenDigit) sec.prefix += pending;
            pending.clear();
            seenDigit = true;
            if (seenPoint) {
                sec.maxDec++;
                // The last 0 sets the minimum, so a # before it counts as well: 0.#0 demands two
                // decimals.
                if (c == '0') sec.minDec = sec.maxDec;
            } else {
                intPlaceholders++;
                if (c == '0' && !seenZeroInt) {
                    seenZeroInt = true;
                    firstZeroFromRight = intPlaceholders;
                }
            }
        } else if (c == '.') {
            if (!seenDigit) sec.prefix += pending;
            pending.clear();
            seenDigit = true;
            seenPoint = true;
        } else if (c == ',') {
            // A comma asks for grouping only when it stands between integer placeholders;
            // elsewhere it is dropped.
            if (seenDigit && !seenPoint && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '#'))
                sec.groups = true;
        } else if (c == '%') {
            sec.percent = true;
            pending.push_back('%');
        } else {
            pending.push_back(c);
        }
    }
    if (seenDigit) sec.suffix = pending;
    else sec.prefix = pending;
    if (seenZeroInt) sec.minInt = intPlaceholders - firstZeroFromRight + 1;
    return sec;
}

// Accepts an empty pattern, or a letter with at most two digits after it; everything else is read
// as a custom pattern.
bool IsStandard(std::string_view p) {
    if (p.empty()) return true;
    if (!std::isalpha(static_cast<unsigned char>(p[0]))) return false;
    for (size_t i = 1; i < p.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
    return p.size() <= 3;
}

std::string FormatDecimal(bool negative, Decimal d, std::string_view pattern, CultureSymbols sym) {
    if (IsStandard(pattern)) {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(pattern.empty() ? 'G' : pattern[0])));
        const int precision = pattern.size() > 1 ? std::atoi(std::string(pattern.substr(1)).c_str()) : 2;
        if (kind == 'F' || kind == 'N' || kind == 'P') {
            // Moving the point multiplies by 100 exactly: 0.256 with P1 becomes 25.6 %.
            if (kind == 'P') d.point += 2;
            RoundTo(d, precision);
            // Decided after rounding, so -0.001 with F2 gives 0.00 without a sign.
            const bool neg = negative && !d.digits.empty();
            std::string body = Body(d, 1, precision, precision, kind != 'F', sym);
            if (kind == 'P') body += " %";
            return neg ? "-" + body : body;
        }
        // 'G', 'R' and anything else: shortest digits
        const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.point);
        const int exp = d.point - 1;
        // Plain notation holds for exponents -4 to 14: 0.0001 stays as it is, while 0.00001
        // becomes 1E-05 and 1e15 becomes 1E+15.
        if (!d.digits.empty() && (exp >= 15 || exp < -4)) {
            std::string out = negative ? "-" : "";
            out.push_back(d.digits[0]);
            if (d.digits.size() > 1) {
                out.push_back(sym.decimal);
                out.append(d.digits, 1);
            }
            return out + fmt::format("E{}{:02}", exp < 0 ? '-' : '+', std::abs(exp));
        }
        const std::string body = Body(d, 1, 0, decimals, false, sym);
        return negative && !d.digits.empty() ? "-" + body : body;
    }

    const auto sections = SplitSections(pattern);
    // The second section shows a negative by its own literals, so no minus is added: -2.5 with
    // 0.0;(0.0) gives (2.5). An empty second section falls back to the first.
    const size_t chosen = (negative && sections.size() >= 2 && !sections[1].empty()) ? 1 : 0;
    Section sec = ParseSection(sections[chosen]);
    Decimal r = d;
    if (sec.percent) r.point += 2;
    RoundTo(r, sec.maxDec);
    if (r.digits.empty()) {
        // Rounds to zero: the zero section when there is one, never a sign.
        if (sections.size() >= 3 && !sections[2].empty()) sec = ParseSection(sections[2]);
        else if (chosen != 0) sec = ParseSection(sections[0]);
        return sec.prefix + Body(r, sec.minInt, sec.minDec, sec.maxDec, sec.groups, sym) + sec.suffix;
    }
    std::string body = Body(r, sec.minInt, sec.minDec, sec.maxDec, sec.groups, sym);
    std::string sign = (negative && chosen == 0) ? "-" : "";
    return sign + sec.prefix + body + sec.suffix;
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern, NumberCulture culture) {
    const CultureSymbols sym = SymbolsOf(culture);
    if (!std::isfinite(value)) return NonFinite(value);
    // Negative zero counts as not negative; the sign travels apart from the magnitude from here
    // on.
    return FormatDecimal(std::signbit(value) && value != 0, ShortestDigits(std::fabs(value)), pattern, sym);
}

std::string FormatInteger(long long value, std::string_view pattern, NumberCulture culture) {
    const CultureSymbols sym = SymbolsOf(culture);
    // Negating as unsigned gives the right magnitude for the lowest long long too, whose signed
    // negation would overflow.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return FormatDecimal(value < 0, IntegerDigits(magnitude), pattern, sym);
}

}  // namespace vc::core::common
