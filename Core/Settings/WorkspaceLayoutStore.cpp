/*
 * Turns the saved workspace document into window layouts and back, so that an unusable member
 * costs its default and not the whole window. Load checks the document's shape, reads a window
 * member by member through the Read functions, clamps its zooms, then compares the raw object with
 * the result to tell what was not used as written. Unknown instruments and timeframes go into
 * notes_, odd numbers to the Teller. Save clamps a copy and hands its text to BackgroundSaves
 * under the path, by which WaitFor and the destructor refer to it.
 */
#include "Core/Settings/WorkspaceLayoutStore.h"

#include "Core/Common/BackgroundSaves.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
#include "Core/Market/HistoryDaysChoices.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::settings {

using common::JsonFile;
using Json = common::JsonValue;

namespace {

constexpr std::string_view WorkspaceWhat = "el espacio de trabajo";
constexpr size_t MaxCharts = 3;
constexpr size_t SidePanes = 2;

// An object with a "windows" list (or nothing at all) whose elements hold at least one window (an
// object with a text "symbol") when there are any: anything else is another document, kept aside
// rather than replaced by the next save.
bool UsableWorkspace(const Json& root) {
    if (!common::JsonFile::HoldsAnyOf(root, {"windows"})) return false;
    const auto it = root.find("windows");
    if (it == root.end()) return true;
    if (!it->is_array()) return false;
    if (it->empty()) return true;
    for (const Json& w : *it) {
        if (!w.is_object()) continue;
        const auto symbol = w.find("symbol");
        if (symbol != w.end() && symbol->is_string()) return true;
    }
    return false;
}

// The pointer looks into the object, so the document must outlive it. A member written as null
// gives a pointer, not nullptr.
const Json* Member(const Json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

std::optional<double> Finite(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double x = v->get<double>();
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// Not opposites: a missing or non-boolean member is neither true nor false. A flag that defaults
// to off is read with IsTrue, one that defaults to on with !IsFalse.
bool IsTrue(const Json* v) { return v && v->is_boolean() && v->get<bool>(); }
bool IsFalse(const Json* v) { return v && v->is_boolean() && !v->get<bool>(); }

// What each number member of a window takes; anything else gives the member's default.
bool IsPosition(double x) { return std::fabs(x) < 100000; }
bool IsSize(double x) { return x >= 300 && x <= 20000; }
// Both ends are refused, and so is 0, which is left free to mean that no split is recorded.
bool IsFraction(double x) { return x > 0.05 && x < 0.95; }
// Days the chart window uses (0: the timeframe's default).
bool IsDays(double x) { return std::trunc(x) >= 0 && std::trunc(x) <= market::HistoryDaysChoices::MaxDays; }
// The ranges serve the messages; the predicates above decide what is used, so a changed limit has
// to be changed in both. 99999 stands for IsPosition's open bound of 100000 once fractions are
// cut.
constexpr common::FieldInfo PositionRange{.Minimum = -99999, .Maximum = 99999};
constexpr common::FieldInfo SizeRange{.Minimum = 300, .Maximum = 20000};
constexpr common::FieldInfo DaysRange{.Minimum = 1, .Maximum = market::HistoryDaysChoices::MaxDays};
constexpr std::string_view DefaultDays = "el valor por defecto de la temporalidad";

// The member when the window does not use it as written: not a number, or a number `usable`
// refuses; `unrecorded` (0 for the members where it means "not recorded") is no odd value.
const Json* OddNumber(const Json& window, std::string_view key, bool (*usable)(double),
                      std::optional<double> unrecorded = std::nullopt) {
    const Json* v = Member(window, key);
    if (!v) return nullptr;
    const auto x = Finite(v);
    // With no `unrecorded` value the comparison with the empty optional holds for every number, so
    // whatever `usable` refuses is returned. For chartsSplit, where 0 is unrecorded, 0 gives
    // nullptr and 0.97 gives the member.
    return !x || (!usable(*x) && *x != unrecorded) ? v : nullptr;
}

// "«key» vale …, que no es un número; se usa …" or "«key» vale …, fuera de …; se usa …".
std::string NotUsed(std::string_view key, const Json& written, std::string_view used, const common::FieldInfo& range) {
    return written.is_number() ? common::StoredValues::Replaced(key, written, used, range)
                               : common::StoredValues::WrongKind(key, written, common::JsonValueKind::Number, used);
}

// Tells the number members of a window (index, from 1) that it does not use as written: they were
// read as their defaults, or (the days) are read as written and the chart takes its default.
void TellOddNumbers(common::StoredValues::Teller& tell, int index, const Json& window, const WindowLayout& read) {
    const auto told = [&](std::string_view where, const std::string& text) {
        tell(fmt::format("ventana {}{}: {}.", index, where, text));
    };
    // The defaults quoted here and below, 0, 1100 and 700, have to match the ones ReadInt gives
    // and Load passes to ReadSize.
    for (const char* key : {"x", "y"})
        if (const Json* v = OddNumber(window, key, IsPosition)) told("", NotUsed(key, *v, "0", PositionRange));
    if (const Json* v = OddNumber(window, "width", IsSize)) told("", NotUsed("width", *v, "1100", SizeRange));
    if (const Json* v = OddNumber(window, "height", IsSize)) told("", NotUsed("height", *v, "700", SizeRange));

    // Reading stops at the first chart whose zoom is unusable: it and the charts after it take
    // their default zoom.
    if (const Json* list = Member(window, "chartZooms"); list && list->is_array()) {
        std::vector<const Json*> charts;
        for (const Json& e : *list)
            if (e.is_object() && charts.size() < MaxCharts) charts.push_back(&e);
        // Fewer zooms read than objects gathered means ReadZooms broke off at index
        // read.ChartZooms.size(). With three objects and a zoom of 0 in the second, one was read,
        // so the message names gráfico 2 and, as 2 < 3, the charts after it.
        if (read.ChartZooms.size() < charts.size()) {
            const std::size_t chart = read.ChartZooms.size();
            const std::string_view used = chart + 1 < charts.size()
                                              ? "el zoom por defecto en este gráfico y en los siguientes"
                                              : "el zoom por defecto";
            const std::string where = fmt::format(", gráfico {}", chart + 1);
            for (const char* key : {"zoom", "verticalScale"}) {
                const Json* v = Member(*charts[chart], key);
                if (!v) {
                    told(where, fmt::format("falta «{}»; se usa {}", key, used));
                    break;
                }
                if (v->is_number() && *Finite(v) > 0) continue;
                told(where, NotUsed(key, *v, used, ChartZoomState::Fields().Find(key)->Info));
                break;
            }
        }
    }

    for (const char* key : {"chartsSplit", "sideSplit"})
        if (const Json* v = OddNumber(window, key, IsFraction, 0))
            told("", v->is_number()
                         ? fmt::format("«{}» vale {}, que no queda entre 0.05 y 0.95; se usa el reparto por defecto",
                                       key, common::StoredValues::Shown(*v))
                         : common::StoredValues::WrongKind(key, *v, common::JsonValueKind::Number,
                                                           "el reparto por defecto"));
    // Here 0 means the default width, the fallback Load gives ReadSize, so it is not told although
    // IsSize refuses it.
    if (const Json* v = OddNumber(window, "leftPanelWidth", IsSize, 0))
        told("", NotUsed("leftPanelWidth", *v, "el ancho por defecto", SizeRange));
    // Both tests are needed to follow ReadInt: 200000 fails IsPosition and was read as 0, while -5
    // passes it, stays -5 in the layout and is told because IsDays refuses it.
    if (const Json* v = OddNumber(window, "historyDays", [](double x) { return IsPosition(x) && IsDays(x); }))
        told("", NotUsed("historyDays", *v, DefaultDays, DaysRange));
    if (const Json* list = Member(window, "sideHistoryDays"); list && list->is_array())
        for (std::size_t pane = 0; pane < std::min(list->size(), SidePanes); ++pane) {
            const Json& e = (*list)[pane];
            // The same conversion as in ReadInts; no value means the element is no 32-bit integer.
            // A 0 is accepted in silence.
            const auto days = common::json_detail::AsInt32(e);
            if (days && IsDays(*days)) continue;
            told(fmt::format(", panel lateral {}", pane + 1),
                 days ? common::StoredValues::Replaced("sideHistoryDays", e, DefaultDays, DaysRange)
                      : common::StoredValues::WrongKind("sideHistoryDays", e, common::JsonValueKind::Integer,
                                                        DefaultDays));
        }
}

}  // namespace

// None stands for a missing member, one that is not text or an instrument that Find does not know.
// Load rules out the first two beforehand, so there it means an unknown instrument.
std::optional<std::string> WorkspaceLayoutStore::ReadSymbol(const Json& window, std::string_view key) {
    const Json* v = Member(window, key);
    if (!v || !v->is_string()) return std::nullopt;
    const std::string& symbol = v->get_ref<const std::string&>();
    if (!market::Instruments::Find(symbol)) return std::nullopt;
    return symbol;
}

std::string WorkspaceLayoutStore::ReadTimeframe(const Json& window, std::string_view key) {
    const Json* v = Member(window, key);
    if (v && v->is_string() && market::Timeframes::Find(v->get_ref<const std::string&>())) return v->get<std::string>();
    return "M5";
}

std::int32_t WorkspaceLayoutStore::ReadInt(const Json& window, std::string_view key) {
    const auto x = Finite(Member(window, key));
    // The bound is tested before the cast, since converting a double beyond the range of int32 is
    // undefined. Truncation goes toward zero: -12.7 gives -12, and 99999.9 still passes and gives
    // 99999.
    if (!x || !IsPosition(*x)) return 0;
    return static_cast<std::int32_t>(std::trunc(*x));
}

// A refused size gives the fallback instead of the nearest limit: a width of 25000 becomes 1100,
// not 20000. The fallback itself is not tested, which lets leftPanelWidth use 0. Fractions are
// kept.
double WorkspaceLayoutStore::ReadSize(const Json& window, std::string_view key, double fallback) {
    const auto x = Finite(Member(window, key));
    return x && IsSize(*x) ? *x : fallback;
}

std::optional<double> WorkspaceLayoutStore::ReadNumber(const Json& window, std::string_view key) {
    return Finite(Member(window, key));
}

double WorkspaceLayoutStore::ReadFraction(const Json& window, std::string_view key) {
    const auto x = Finite(Member(window, key));
    return x && IsFraction(*x) ? *x : 0;
}

// Places in the result stand for charts, so reading ends at the first object without two positive
// numbers; skipping it would hand the later zooms to the wrong charts. Upper limits are left to
// Load, which clamps what comes back.
std::vector<ChartZoomState> WorkspaceLayoutStore::ReadZooms(const Json& window, std::string_view key) {
    std::vector<ChartZoomState> out;
    const Json* list = Member(window, key);
    if (!list || !list->is_array()) return out;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        const auto zoom = ReadNumber(e, "zoom");
        const auto scale = ReadNumber(e, "verticalScale");
        if (!zoom || !scale || *zoom <= 0 || *scale <= 0) break;
        out.push_back({*zoom, *scale, !IsFalse(Member(e, "autoFit"))});
        if (out.size() == MaxCharts) break;
    }
    return out;
}

// An element keeps its place, and anything but a true counts as false, so one bad element does not
// shift the rest.
std::vector<bool> WorkspaceLayoutStore::ReadBools(const Json& window, std::string_view key) {
    std::vector<bool> out;
    const Json* list = Member(window, key);
    if (!list || !list->is_array()) return out;
    for (const Json& e : *list) {
        if (out.size() == MaxCharts) break;
        out.push_back(IsTrue(&e));
    }
    return out;
}

// An element that is no 32-bit integer becomes 0 to keep its pane's place. The days' range is not
// tested here; TellOddNumbers tells the values beyond it.
std::vector<std::int32_t> WorkspaceLayoutStore::ReadInts(const Json& window, std::string_view key) {
    std::vector<std::int32_t> out;
    const Json* list = Member(window, key);
    if (!list || !list->is_array()) return out;
    bool anyNonZero = false;
    for (const Json& e : *list) {
        if (out.size() == SidePanes) break;
        const std::int32_t v = common::json_detail::AsInt32(e).value_or(0);
        anyNonZero = anyNonZero || v != 0;
        out.push_back(v);
    }
    // All zeros say the same as no list: [0, 0] comes back empty, [0, 30] as it is.
    if (!anyNonZero) out.clear();
    return out;
}

// An unknown or non-text code becomes an empty text, which keeps the pane's place; when no code is
// known the list comes back empty, like the zeros of ReadInts.
std::vector<std::string> WorkspaceLayoutStore::ReadTimeframes(const Json& window, std::string_view key) {
    std::vector<std::string> out;
    const Json* list = Member(window, key);
    if (!list || !list->is_array()) return out;
    bool anyKnown = false;
    for (const Json& e : *list) {
        if (out.size() == SidePanes) break;
        std::string code;
        if (e.is_string() && market::Timeframes::Find(e.get_ref<const std::string&>())) code = e.get<std::string>();
        // Has to look at the code before the next step moves it away.
        anyKnown = anyKnown || !code.empty();
        out.push_back(std::move(code));
    }
    if (!anyKnown) out.clear();
    return out;
}

WorkspaceLayout WorkspaceLayoutStore::Load() {
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(path_, WorkspaceWhat, UsableWorkspace);
    warning_ = loaded.Warning;
    notes_.clear();
    if (!loaded.Root) return WorkspaceLayout::Empty();
    const Json* windows = Member(*loaded.Root, "windows");
    if (!windows) return WorkspaceLayout::Empty();

    WorkspaceLayout workspace;
    common::StoredValues::Teller tell(path_);
    int index = 0;
    for (const Json& w : *windows) {
        // Counted before anything is skipped, so the number in a message is the element's place in
        // the file's list, from 1, and not its place in the result.
        ++index;
        if (!w.is_object()) continue;
        const Json* symbolMember = Member(w, "symbol");
        if (!symbolMember || !symbolMember->is_string()) continue;
        WindowLayout layout;
        if (auto symbol = ReadSymbol(w, "symbol")) {
            layout.Symbol = std::move(*symbol);
            layout.TimeframeCode = ReadTimeframe(w, "timeframe");
            const Json* timeframe = Member(w, "timeframe");
            // Noted when a text was written and another code is used; a missing or non-text
            // timeframe becomes M5 without a note.
            if (timeframe && timeframe->is_string() && layout.TimeframeCode != timeframe->get_ref<const std::string&>())
                notes_.push_back(fmt::format("ventana {}: temporalidad desconocida \"{}\"; se abre en {}", index,
                                             timeframe->get_ref<const std::string&>(), layout.TimeframeCode));
        } else {
            // An unknown instrument still opens its window, on the default chart.
            const WindowLayout fallback = WindowLayout::DefaultWindow();
            // The saved timeframe is dropped along with the instrument, even when it is a known
            // one; the members below are still read from the file.
            layout.Symbol = fallback.Symbol;
            layout.TimeframeCode = fallback.TimeframeCode;
            notes_.push_back(fmt::format("ventana {}: instrumento desconocido \"{}\"; se abre en {} {}", index,
                                         symbolMember->get_ref<const std::string&>(), layout.Symbol,
                                         layout.TimeframeCode));
        }
        layout.X = ReadInt(w, "x");
        layout.Y = ReadInt(w, "y");
        layout.Width = ReadSize(w, "width", 1100);
        layout.Height = ReadSize(w, "height", 700);
        layout.IsMaximized = IsTrue(Member(w, "isMaximized"));
        layout.LeftPanelVisible = !IsFalse(Member(w, "leftPanelVisible"));
        layout.ChartZooms = ReadZooms(w, "chartZooms");
        // A zoom beyond what a chart allows is brought within it, and told.
        for (std::size_t chart = 0; chart < layout.ChartZooms.size(); ++chart) {
            ChartZoomState& zoom = layout.ChartZooms[chart];
            const ChartZoomState clamped = zoom.Clamped();
            for (const auto& field : ChartZoomState::Fields().Fields()) {
                if (!field.Equal || field.Equal(zoom, clamped)) continue;
                // Both values are taken as double, so Clamped may change number fields alone:
                // std::get throws for another kind.
                const common::FieldValue written = field.Get(zoom), used = field.Get(clamped);
                tell(fmt::format("ventana {}, gráfico {}: {}.", index, chart + 1,
                                 common::StoredValues::Replaced(field.Name, Json(std::get<double>(written)),
                                                                common::JsonWriter::NumberText(std::get<double>(used)),
                                                                field.Info)));
            }
            zoom = clamped;
        }
        layout.DrawingToolbarsCollapsed = ReadBools(w, "drawingToolbarsCollapsed");
        layout.ChartsSplit = ReadFraction(w, "chartsSplit");
        layout.SideSplit = ReadFraction(w, "sideSplit");
        layout.LeftPanelWidth = ReadSize(w, "leftPanelWidth", 0);
        layout.HistoryDays = ReadInt(w, "historyDays");
        layout.SideHistoryDays = ReadInts(w, "sideHistoryDays");
        layout.SideTimeframes = ReadTimeframes(w, "sideTimeframes");
        layout.FootprintMode = !IsFalse(Member(w, "footprint"));
        const Json* style = Member(w, "style");
        layout.Style = style ? common::JsonCodec<ChartStyle>::TryRead(*style).value_or(ChartStyle::Candles)
                             : ChartStyle::Candles;
        if (const Json* key = Member(w, "strategiesKey"); key && key->is_string())
            layout.StrategiesKey = key->get<std::string>();
        layout.TradingPanelVisible = IsTrue(Member(w, "tradingPanelVisible"));
        layout.LegendsUnfolded = ReadBools(w, "legendsUnfolded");
        if (const Json* tab = Member(w, "leftPanelTab"); tab && tab->is_string()) layout.LeftPanelTab = tab->get<std::string>();
        // Comes after the zooms are read, whose count shows where reading stopped, and before the
        // layout is moved into the workspace.
        TellOddNumbers(tell, index, w, layout);
        workspace.Windows.push_back(std::move(layout));
    }
    return workspace;
}

void WorkspaceLayoutStore::Save(const WorkspaceLayout& workspace) {
    // Nothing beyond what a chart allows is written, whatever the windows hold.
    WorkspaceLayout saved = workspace;
    for (WindowLayout& window : saved.Windows)
        for (ChartZoomState& zoom : window.ChartZooms) zoom = zoom.Clamped();
    // The text is made here, before the handover, so later changes to the windows do not reach
    // this save. The callback holds its own copy of the path and uses the same shape test as Load,
    // so both agree on which existing document is to be kept aside.
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = false},
                                  std::string(WorkspaceWhat), common::JsonSerializer::ToText(saved),
                                  [path = path_] { JsonFile::PrepareOverwrite(path, WorkspaceWhat, UsableWorkspace); });
}

std::optional<std::string> WorkspaceLayoutStore::WaitFor(std::chrono::milliseconds limit) const {
    return common::BackgroundSaves::WaitFor(path_, limit);
}

WorkspaceLayoutStore::~WorkspaceLayoutStore() { common::BackgroundSaves::Finish(path_); }

}  // namespace vc::core::settings
