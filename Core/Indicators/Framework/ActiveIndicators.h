#pragma once
// The indicator instances of one chart pane, in drawing order: an immutable value, every change
// gives a new set over the same catalogue. Stored as one JSON object with one member per instance,
// named by its id, holding "visible" and "settings".

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Indicators/Framework/ActiveIndicator.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Framework/IndicatorSelection.h"

namespace vc::core::indicators {

class ActiveIndicators {
public:
    using Catalog = std::shared_ptr<const IndicatorMap>;
    using DefaultsFactory = std::function<ActiveIndicators()>;

    static constexpr std::string_view FileName = "indicators.json";

    // Periods of the moving average of the main chart's default set and of the default sets of the
    // first and second side pane.
    static constexpr int MainAveragePeriod = 21;
    static constexpr int TopSidePaneAveragePeriod = 34;
    static constexpr int BottomSidePaneAveragePeriod = 200;

    static constexpr std::array<std::string_view, 7> FactoryKeys = {"sma",        "fvg",        "stacked",  "vwap",
                                                                    "absorption", "big_trades", "bar_timer"};
    static constexpr std::array<std::string_view, 5> SidePaneFactoryKeys = {"ema", "fvg", "big_trades", "vwap",
                                                                            "bar_timer"};

    // Keeps, in order, the items whose key is in the catalogue (IndicatorCatalog::All when none is
    // given).
    explicit ActiveIndicators(Catalog catalog = nullptr, std::vector<ActiveIndicator> items = {});

    const std::vector<ActiveIndicator>& Items() const noexcept { return items_; }
    const Catalog& CatalogMap() const noexcept { return catalog_; }

    bool Contains(std::string_view key) const noexcept;
    int Count(std::string_view key) const noexcept;
    // The key is in the catalogue and its indicator allows several instances or is not in the set.
    bool CanAdd(std::string_view key) const noexcept;
    // The first item with that id, or null.
    const ActiveIndicator* Find(std::string_view id) const noexcept;
    // The visible items, in order.
    std::vector<IndicatorSelection> Selections() const;

    // "sma" and 2 give "sma#2".
    static std::string IdOf(std::string_view key, int number);
    // The part of the id before its first "#", or the whole id.
    static std::string_view KeyOf(std::string_view id) noexcept;
    // 1 when no item has the key as its id; else the smallest n >= 2 whose IdOf is free.
    int NextNumber(std::string_view key) const;

    ActiveIndicators With(std::vector<ActiveIndicator> items) const;
    // Appends the next instance of the key with its indicator's NewInstanceSettings; the same set
    // when CanAdd is false.
    ActiveIndicators Add(std::string_view key) const;
    ActiveIndicators Remove(std::string_view id) const;
    ActiveIndicators SetVisible(std::string_view id, bool visible) const;
    ActiveIndicators SetSettings(std::string_view id, IndicatorSettings settings) const;

    // One visible first instance per key of the list that the catalogue holds, with its default
    // settings; "sma" and "ema" take the given period.
    static ActiveIndicators Factory(std::span<const std::string_view> keys, int averagePeriod,
                                    Catalog catalog = nullptr);
    // The main chart's: SMA 21, FVG, stacked imbalances, VWAP, absorption, big trades, bar timer.
    static ActiveIndicators Defaults(Catalog catalog = nullptr);
    // A side pane's: EMA of that period, FVG, big trades, VWAP, bar timer.
    static ActiveIndicators SidePaneDefaults(int averagePeriod, Catalog catalog = nullptr);

    // The document, indented by two spaces. Errors of the settings' JSON reach the caller (a
    // JsonError for a non-finite number), and no text is produced.
    std::string ToJson() const;

    // The set a document describes. Text that is not JSON, or not an object, gives an empty set;
    // unknown keys, members that are not objects and extra instances of single-instance indicators
    // are skipped; settings that cannot be read give that item its defaults.
    static ActiveIndicators FromJson(std::string_view text, Catalog catalog = nullptr);
    static ActiveIndicators FromTree(const common::JsonValue& document, Catalog catalog = nullptr);

    // What a document gave: the set, one Spanish phrase per entry or value that is not used as
    // written, and the members no item was read from (an unknown indicator, a value that is not an
    // object, a second instance of a single-instance indicator), which a save keeps in the file.
    struct Reading;
    static Reading Read(const common::JsonValue& document, Catalog catalog = nullptr);

    // Whether a document is an indicator set: an object that is empty or holds at least one member
    // named by a catalogue key or holding an object (an entry).
    static bool IsSetDocument(const common::JsonValue& document, const Catalog& catalog = nullptr);

    // The indicator's settings read from the node over its defaults: a member of the wrong kind
    // keeps its default and a number is brought within its limits (one phrase each in `notes`,
    // when given); the defaults when there is no node or it is not an object.
    static IndicatorSettings ParseSettings(const Indicator& indicator, const common::JsonValue* node,
                                           std::vector<std::string>* notes = nullptr);

    // The file of side pane 1 or 2, in the folder of the main chart's file.
    static std::filesystem::path SidePaneFile(const std::filesystem::path& mainFile, int pane);

    // Through the one store of the path (ActiveIndicatorsStore).
    void Save(const std::filesystem::path& path) const;
    static ActiveIndicators Load(const std::filesystem::path& path, Catalog catalog = nullptr);
    static ActiveIndicators LoadOrDefaults(const std::filesystem::path& path, const DefaultsFactory& factory = nullptr);

private:
    ActiveIndicators(Catalog catalog, std::vector<ActiveIndicator> items, bool checked)
        : catalog_(std::move(catalog)), items_(std::move(items)) {}

    Catalog catalog_;
    std::vector<ActiveIndicator> items_;
};

struct ActiveIndicators::Reading {
    ActiveIndicators Set;
    std::vector<std::string> Notes;
    std::vector<std::string> Unread;
};

}  // namespace vc::core::indicators
