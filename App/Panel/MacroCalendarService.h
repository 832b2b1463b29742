#pragma once
// The process's weekly macro calendar: downloads the feed every 30 minutes on a worker thread and
// keeps the last week that read well for the left panel's calendar list and every chart's event
// lines. It starts with the week kept by the last good download (so an offline start shows it)
// and raises Changed on the UI thread after every refresh that ran.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "Core/Macro/MacroCalendarFeed.h"
#include "Core/Macro/MacroEvent.h"

class QTimer;

namespace vc::app::panel {

class MacroCalendarService final : public QObject {
    Q_OBJECT
public:
    using EventList = std::shared_ptr<const std::vector<core::macro::MacroEvent>>;

    static constexpr std::chrono::minutes RefreshInterval{30};

    struct Options {
        // Empty members: the feed's defaults, the address from the user's preferences file.
        core::macro::MacroCalendarFeedOptions Feed;
        std::chrono::milliseconds Interval = RefreshInterval;
    };

    MacroCalendarService();
    explicit MacroCalendarService(Options options, QObject* parent = nullptr);
    ~MacroCalendarService() override;

    // The one service of the process, made on first use (UI thread).
    static MacroCalendarService& Instance();

    // Starts the 30-minute timer and one refresh, unless the timer already runs.
    void Start();
    // One refresh in the background; false, and nothing happens, while one is already running.
    bool RefreshAsync();

    // The last good week, replaced whole; empty until a refresh succeeds or a week was kept.
    EventList Events() const;
    // The message of the last failed refresh; none after a successful one and at start.
    std::optional<std::string> LastError() const;
    // Some week is held: a refresh succeeded or a kept week was read. Never goes back.
    bool Loaded() const;
    bool IsRefreshing() const noexcept;
    bool IsStarted() const;

Q_SIGNALS:
    void Changed();

private:
    struct State;
    std::shared_ptr<State> state_;
    QTimer* timer_;
};

}  // namespace vc::app::panel
