#include "Core/Settings/WorkspaceLayoutStore.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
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

const Json* Member(const Json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

std::optional<double> Finite(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double x = v->get<double>();
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

bool IsTrue(const Json* v) { return v && v->is_boolean() && v->get<bool>(); }
bool IsFalse(const Json* v) { return v && v->is_boolean() && !v->get<bool>(); }

}  // namespace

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
    if (!x || !(std::fabs(*x) < 100000)) return 0;
    return static_cast<std::int32_t>(std::trunc(*x));
}

double WorkspaceLayoutStore::ReadSize(const Json& window, std::string_view key, double fallback) {
    const auto x = Finite(Member(window, key));
    return x && *x >= 300 && *x <= 20000 ? *x : fallback;
}

std::optional<double> WorkspaceLayoutStore::ReadNumber(const Json& window, std::string_view key) {
    return Finite(Member(window, key));
}

double WorkspaceLayoutStore::ReadFraction(const Json& window, std::string_view key) {
    const auto x = Finite(Member(window, key));
    return x && *x > 0.05 && *x < 0.95 ? *x : 0;
}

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
    if (!anyNonZero) out.clear();
    return out;
}

std::vector<std::string> WorkspaceLayoutStore::ReadTimeframes(const Json& window, std::string_view key) {
    std::vector<std::string> out;
    const Json* list = Member(window, key);
    if (!list || !list->is_array()) return out;
    bool anyKnown = false;
    for (const Json& e : *list) {
        if (out.size() == SidePanes) break;
        std::string code;
        if (e.is_string() && market::Timeframes::Find(e.get_ref<const std::string&>())) code = e.get<std::string>();
        anyKnown = anyKnown || !code.empty();
        out.push_back(std::move(code));
    }
    if (!anyKnown) out.clear();
    return out;
}

WorkspaceLayout WorkspaceLayoutStore::Load() {
    const JsonFile::Loaded loaded = JsonFile::Load(path_, WorkspaceWhat, UsableWorkspace);
    warning_ = loaded.Warning;
    notes_.clear();
    if (!loaded.Root) return WorkspaceLayout::Empty();
    const Json* windows = Member(*loaded.Root, "windows");
    if (!windows) return WorkspaceLayout::Empty();

    WorkspaceLayout workspace;
    common::StoredValues::Teller tell(path_);
    int index = 0;
    for (const Json& w : *windows) {
        ++index;
        if (!w.is_object()) continue;
        const Json* symbolMember = Member(w, "symbol");
        if (!symbolMember || !symbolMember->is_string()) continue;
        WindowLayout layout;
        if (auto symbol = ReadSymbol(w, "symbol")) {
            layout.Symbol = std::move(*symbol);
            layout.TimeframeCode = ReadTimeframe(w, "timeframe");
            const Json* timeframe = Member(w, "timeframe");
            if (timeframe && timeframe->is_string() && layout.TimeframeCode != timeframe->get_ref<const std::string&>())
                notes_.push_back(fmt::format("ventana {}: temporalidad desconocida \"{}\"; se abre en {}", index,
                                             timeframe->get_ref<const std::string&>(), layout.TimeframeCode));
        } else {
            // An unknown instrument still opens its window, on the default chart.
            const WindowLayout fallback = WindowLayout::DefaultWindow();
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
        workspace.Windows.push_back(std::move(layout));
    }
    return workspace;
}

void WorkspaceLayoutStore::Save(const WorkspaceLayout& workspace) {
    // Nothing beyond what a chart allows is written, whatever the windows hold.
    WorkspaceLayout saved = workspace;
    for (WindowLayout& window : saved.Windows)
        for (ChartZoomState& zoom : window.ChartZooms) zoom = zoom.Clamped();
    const std::string text = common::JsonSerializer::ToText(saved);
    JsonFile::PrepareOverwrite(path_, WorkspaceWhat, UsableWorkspace);
    common::AtomicFile::WriteText(path_, text, {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = false});
}

}  // namespace vc::core::settings
