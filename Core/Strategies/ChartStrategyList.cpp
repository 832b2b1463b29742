/*
 * Owns the strategy managers of one chart and connects each of them to the settings file and to
 * the window's rebuild function. A manager's save callback rewrites the full list, while its
 * Changed signal posts a rebuild to the UI executor. Stopping a manager suspends, so the
 * coroutines hold a weak pointer to alive_ and look at it before touching the list again. Managers
 * are found again by address after such a wait, because the list may have changed meanwhile.
 */
#include "Core/Strategies/ChartStrategyList.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <boost/asio/post.hpp>

#include "Core/AutoStrategies/OrderCapacity.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::strategies {

namespace asio = boost::asio;
using autostrategies::AutoStrategySettings;

ChartStrategyList::ChartStrategyList(std::filesystem::path storePath, Manager::ChartProvider chart,
                                     Manager::FundsProvider funds, Manager::LogFunction log,
                                     Manager::ClockFunction clock, Manager::FastModeFunction fastMode,
                                     Manager::Services services, std::function<void()> rebuild)
    : store_(std::move(storePath)),
      chart_(std::move(chart)),
      funds_(std::move(funds)),
      log_(std::move(log)),
      clock_(std::move(clock)),
      fastMode_(std::move(fastMode)),
      services_(std::move(services)),
      rebuild_(std::move(rebuild)) {
    // Attach rather than Add: restoring the saved list must not write the file back or post a
    // rebuild for each strategy.
    for (const AutoStrategySettings& settings : store_.Load()) Attach(settings);
    // A damaged file was kept aside: the user hears of it.
    if (!store_.Warning().empty() && log_) log_(store_.Warning());
}

// Expires the weak pointers held by posted rebuilds and suspended coroutines before the members
// are destroyed.
ChartStrategyList::~ChartStrategyList() { alive_.reset(); }

// Works byte by byte: "MES/1 m" becomes "strategies_MES_1_m.json", and a letter outside ASCII
// gives one "_" for each of its bytes.
std::string ChartStrategyList::FileNameFor(std::string_view key) {
    std::string name = "strategies_";
    for (const char c : key) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        name += safe ? c : '_';
    }
    // No name of dots alone ("..") once the prefix is dropped by a careless caller.
    return name + ".json";
}

void ChartStrategyList::PostRebuild() {
    if (!rebuild_) return;
    // Posting lets the code that raised the change unwind before rows are rebuilt. The handler
    // carries its own copy of the function and no pointer to the list, so it can still run, and do
    // nothing, after the list is gone.
    asio::post(services_.Ui, [alive = std::weak_ptr<bool>(alive_), rebuild = rebuild_] {
        if (!alive.expired()) rebuild();
    });
}

ChartStrategyList::Manager& ChartStrategyList::Attach(const AutoStrategySettings& settings) {
    auto manager = std::make_unique<Manager>(settings, chart_, funds_, log_, [this] { Save(); }, clock_, fastMode_,
                                             services_);
    manager->Changed.connect([this] { PostRebuild(); });
    // The vector holds pointers, so the reference returned here stays valid when later additions
    // make the vector grow.
    managers_.push_back(std::move(manager));
    return *managers_.back();
}

// Collects the current settings from the managers each time and replaces the stored list. A failed
// write is reported and swallowed, so the change in memory stands and callers carry on.
void ChartStrategyList::Save() {
    std::vector<AutoStrategySettings> all;
    all.reserve(managers_.size());
    for (const auto& manager : managers_) all.push_back(manager->CurrentSettings());
    try {
        store_.Save(all);
    } catch (const std::exception& failure) {
        const std::string text = std::string("No se pudieron guardar las estrategias: ") + failure.what();
        common::AppLog::Error(text);
        if (log_) log_(text);
    }
}

ChartStrategyList::Manager& ChartStrategyList::Add(const AutoStrategySettings& settings) {
    Manager& manager = Attach(settings);
    Save();
    PostRebuild();
    return manager;
}

std::optional<std::string> ChartStrategyList::RefusalToAdd(std::string_view key) const {
    // There are two kinds here: the ranges key, and everything else. A key that is not RangesKey
    // is therefore checked against the managers that are not ranges.
    const bool ranges = key == AutoStrategySettings::RangesKey;
    for (const auto& manager : managers_)
        if (manager->IsRanges() == ranges)
            return "Ya hay una estrategia " + manager->DisplayName() +
                   " en este gráfico: dos del mismo tipo se contarían la una a la otra las ejecuciones y las "
                   "pérdidas. Ajusta o quita la que hay.";
    return std::nullopt;
}

// The pointer is compared with the list before it is used, so a manager already removed ends the
// call quietly.
asio::awaitable<void> ChartStrategyList::RemoveAsync(Manager* manager) {
    const std::weak_ptr<bool> alive = alive_;
    const auto find = [this, manager] {
        return std::ranges::find_if(managers_, [manager](const auto& m) { return m.get() == manager; });
    };
    if (find() == managers_.end()) co_return;
    co_await manager->StopAsync("quitada del gráfico");
    if (alive.expired()) co_return;
    // The search is repeated because another removal may have run during the wait, which would
    // make an earlier iterator invalid.
    const auto it = find();
    if (it == managers_.end()) co_return;
    // Kept alive until the evaluation of this turn has unwound.
    std::shared_ptr<Manager> leaving(std::move(*it));
    managers_.erase(it);
    // The empty handler exists for its copy of the pointer: the manager is released when the
    // executor has dealt with it, in a later turn.
    asio::post(services_.Ui, [leaving] {});
    Save();
    PostRebuild();
}

asio::awaitable<void> ChartStrategyList::ResetForReplayAsync() {
    const std::weak_ptr<bool> alive = alive_;
    // The loop walks a copy because StopAsync suspends and managers_ may change under it; each
    // address is looked up in the list before its manager is stopped.
    std::vector<Manager*> copy;
    for (const auto& m : managers_) copy.push_back(m.get());
    for (Manager* manager : copy) {
        if (std::ranges::none_of(managers_, [manager](const auto& m) { return m.get() == manager; })) continue;
        co_await manager->StopAsync("parada: el replay vuelve al inicio");
        if (alive.expired()) co_return;
        manager->ResetForReplay();
    }
    PostRebuild();
}

// The same text answers three cases: no chart, a chart without the apply function, and an apply
// function that returns false.
std::optional<std::string> ChartStrategyList::ApplyOb(const indicators::StrongObSettings& settings) const {
    const std::optional<StrategyChart> chart = chart_ ? chart_() : std::nullopt;
    if (chart && chart->ApplyStrongOb && chart->ApplyStrongOb(settings)) return std::nullopt;
    return std::string(NoStrongObIndicator);
}

StrategyRowView ChartStrategyList::RowOf(const Manager& manager) const {
    StrategyRowView row;
    row.Running = manager.IsRunning();
    row.DotColor = row.Running ? "#3fb950" : "#7d8590";
    row.Summary = manager.Summary();
    row.PlayEnabled = !row.Running;
    row.StopEnabled = row.Running;
    // Points turned into dollars: 12.5 points at 5 dollars a point are 62.5. The sign is written
    // by hand below, so the number is formatted from its absolute value.
    const double today = manager.ContractPointValue() * manager.Ledger().RealizedPointsToday();
    if (row.Running) {
        row.StatusText = manager.StatusLine() + " · " + std::to_string(manager.LiveCount()) + " pend. · hoy " +
                         (today >= 0 ? "+" : "−") + common::FormatNumber(std::fabs(today), "N0") + " $";
        // The colour follows the day's result only while the manager's status text begins with
        // these words; changing that text in the manager would change the colour here.
        if (manager.StatusLine().starts_with("En marcha"))
            row.StatusColor = today < 0 ? "#f85149" : today > 0 ? "#3fb950" : std::string(Grey);
        else
            row.StatusColor = "#d29922";
    } else {
        row.StatusText = "Parada";
        row.StatusColor = std::string(Grey);
    }
    const std::optional<double> funds = funds_ ? funds_() : std::nullopt;
    row.Tooltip = manager.StatusLine() + "\nCaben " + std::to_string(manager.Capacity()) + " órdenes a la vez (" +
                  (funds ? "disponible " + common::FormatNumber(*funds, "N0") + " $"
                         : std::string("sin dato de disponible: solo manda el tope")) +
                  ")";
    return row;
}

}  // namespace vc::core::strategies
