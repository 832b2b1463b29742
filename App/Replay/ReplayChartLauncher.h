#pragma once
// Asks which recorded ticks to replay on a chart: a tape folder, an instrument that has tapes
// there, the first and last days, and the start and end hours in Madrid time. The dialog can also
// export the recorded ticks to tapes first. UI thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vc::storage {
class TickStore;
}
namespace vc::app {
class ChartWindow;
}

namespace vc::app::replay {

class ReplayChartLauncher {
public:
    // An instant with the UTC offset in force at it (Madrid's, here).
    struct Moment {
        std::chrono::local_seconds Local;
        std::chrono::seconds Offset{0};

        std::chrono::sys_seconds Utc() const { return std::chrono::sys_seconds(Local.time_since_epoch() - Offset); }
        // Equal when they name the same instant.
        bool operator==(const Moment& other) const { return Utc() == other.Utc(); }
        // "01/02/2025 15:30:00 +01:00" (month first).
        std::string ToString() const;
    };

    struct Choice {
        std::string Folder;  // trimmed
        std::string Instrument;
        Moment From;
        Moment To;

        bool operator==(const Choice&) const = default;
        // "Choice { Folder = …, Instrument = …, From = …, To = … }"
        std::string ToString() const;
    };

    // What the dialog works with: where "replay-folder.txt" lives and the recorded-tick store
    // (null when it cannot be opened).
    struct Inputs {
        std::filesystem::path DataFolder;
        std::function<std::shared_ptr<storage::TickStore>()> TickStore;
        std::optional<std::chrono::sys_days> Today;  // the calendar's today; the local date when none
        // Makes the unshown replay window of a symbol (OpenAsync); none: nothing is opened.
        std::function<ChartWindow*(const std::string& symbol)> CreateReplayChart;
    };

    // Asks; when the user confirmed, shows a new replay window of the instrument as a window of
    // its own and starts the replay of the folder's tapes between the chosen moments on it. A tape
    // folder that cannot be read leaves the window on a notice saying why.
    static void OpenAsync(QWidget* parent, Inputs inputs);

    // Shows the dialog modally over the parent and hands its result to `done` (none when the user
    // cancelled); without a parent, none at once and nothing shown.
    static void Ask(QWidget* parent, Inputs inputs, std::function<void(std::optional<Choice>)> done);

    // The text "H:mm" (one or two hour digits 0 to 23, two minute digits; blanks around ignored) as
    // a Madrid wall-clock time on the day; none for any other text. A local time inside a clock
    // change takes the zone's standard offset.
    static std::optional<Moment> TryMadrid(std::chrono::sys_days day, std::optional<std::string_view> text);
};

}  // namespace vc::app::replay
