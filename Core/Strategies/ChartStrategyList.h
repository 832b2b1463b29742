#pragma once
// The automatic strategies of one chart, without controls: loads the chart's strategies file,
// creates one manager per saved strategy (all stopped), saves the list on every add, accepted
// change and removal, removes and resets strategies, and says what each row shows. The window part
// (rows in the legend, catalogue and settings dialogs) sits on top of it.
//
// UI thread only. Managers' changes reach the `Rebuild` function given at construction, posted to
// the UI executor, once per change.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/AutoStrategies/AutoStrategySettingsStore.h"
#include "Core/Strategies/StrategyRowView.h"
#include "Core/Strategies/StrongObStrategyManager.h"

namespace vc::core::strategies {

class ChartStrategyList {
public:
    using Manager = StrongObStrategyManager;

    static constexpr std::string_view NoStrongObIndicator =
        "Este gráfico no tiene el indicador Strong OB Detector: añádelo y vuelve a importar para aplicar también "
        "los parámetros de detección.";
    static constexpr std::string_view HeaderText = "Estrategias";
    static constexpr std::string_view Grey = "#808080";

    ChartStrategyList(std::filesystem::path storePath, Manager::ChartProvider chart, Manager::FundsProvider funds,
                      Manager::LogFunction log, Manager::ClockFunction clock, Manager::FastModeFunction fastMode,
                      Manager::Services services, std::function<void()> rebuild);
    ~ChartStrategyList();
    ChartStrategyList(const ChartStrategyList&) = delete;
    ChartStrategyList& operator=(const ChartStrategyList&) = delete;

    // The file name of a chart's strategies: "strategies_" + the key, keeping only letters, digits,
    // "_", "-" and "." of it (anything else becomes "_"), so a symbol or pane name cannot leave the
    // folder.
    static std::string FileNameFor(std::string_view key);

    const std::vector<std::unique_ptr<Manager>>& Managers() const noexcept { return managers_; }
    // The store's warning when the file was damaged (kept aside) or could not be written; empty otherwise.
    const std::string& Warning() const noexcept { return store_.Warning(); }

    Manager& Attach(const autostrategies::AutoStrategySettings& settings);
    // Writes every strategy's settings in list order; a failure is logged and kept as the warning.
    void Save();
    // A strategy added from the catalogue: attached stopped and saved.
    Manager& Add(const autostrategies::AutoStrategySettings& settings);
    // Why a strategy of that kind ("strongob", "rangos") may not be added to this chart: one of the
    // kind is there already, and two would count each other's fills and losses. None when it may.
    std::optional<std::string> RefusalToAdd(std::string_view key) const;
    boost::asio::awaitable<void> RemoveAsync(Manager* manager);
    boost::asio::awaitable<void> ResetForReplayAsync();
    // Applies detection parameters to the chart's Strong OB indicator: nothing, or why not.
    std::optional<std::string> ApplyOb(const indicators::StrongObSettings& settings) const;

    StrategyRowView RowOf(const Manager& manager) const;

private:
    void PostRebuild();

    autostrategies::AutoStrategySettingsStore store_;
    Manager::ChartProvider chart_;
    Manager::FundsProvider funds_;
    Manager::LogFunction log_;
    Manager::ClockFunction clock_;
    Manager::FastModeFunction fastMode_;
    Manager::Services services_;
    std::function<void()> rebuild_;
    std::vector<std::unique_ptr<Manager>> managers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vc::core::strategies
