/*
 * Asks for a replay and opens it: Ask shows the dialog and hands back its choice, and OpenAsync
 * turns that choice into a chart window playing the tape. Once the dialog is up both return, and
 * the rest runs in callbacks on the UI thread. TryMadrid parses the hours typed in the dialog.
 * Each Moment it makes carries its own UTC offset, so the instant is later found by subtraction,
 * without the zone.
 */
#include "App/Replay/ReplayChartLauncher.h"

#include <cstdlib>

#include <QDialog>
#include <QWidget>

#include <fmt/format.h>

#include "App/Window/ChartWindow.h"
#include "App/Replay/ReplayLauncherDialog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"
#include "Core/Common/TimeZones.h"
#include "Core/Replay/TickTape.h"

namespace vc::app::replay {

namespace {

using namespace std::chrono;

const core::common::TimeZone& MadridZone() {
    static const core::common::TimeZone zone = core::common::TimeZone::FirstKnown({"Europe/Madrid"});
    return zone;
}

// Refuses an empty text, and also the signs and blanks that atoi would take: "+5" is no hour.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The offset of a Madrid wall-clock time: the one in force, or the standard (smaller) one for a
// time skipped or repeated by a clock change.
seconds OffsetOf(local_seconds local) {
    const auto& zone = MadridZone();
    const sys_seconds first = zone.ToUtc(local);  // before a skipped hour; the earlier of a repeated one
    const seconds offset = local.time_since_epoch() - first.time_since_epoch();
    if (!zone.ToUtcIfExists(local)) return offset;
    // Three hours on is past the change that repeats an hour. 02:30 on 27 October 2024 comes first
    // at +02:00 (00:30 UTC); at 03:30 UTC the offset is +01:00, which also holds at 01:30 UTC, so
    // the time is repeated and +01:00 wins. For 00:30 that day the second test fails and +02:00
    // stays.
    const seconds later = zone.OffsetAt(first + hours(3));
    if (later != offset && zone.OffsetAt(sys_seconds(local.time_since_epoch() - later)) == later)
        return std::min(offset, later);
    return offset;
}

}  // namespace

std::string ReplayChartLauncher::Moment::ToString() const {
    const auto day = floor<days>(Local);
    const year_month_day date{sys_days(day.time_since_epoch())};
    const hh_mm_ss time{Local - day};
    const auto minutes = Offset.count() / 60;
    // The sign is written apart because whole hours can lose it: -30 minutes is 0 hours, shown as
    // "-00:30".
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02} {}{:02}:{:02}", static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), static_cast<int>(date.year()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                       std::abs(minutes) % 60);
}

std::string ReplayChartLauncher::Choice::ToString() const {
    return fmt::format("Choice {{ Folder = {}, Instrument = {}, From = {}, To = {} }}", Folder, Instrument,
                       From.ToString(), To.ToString());
}

std::optional<ReplayChartLauncher::Moment> ReplayChartLauncher::TryMadrid(sys_days day,
                                                                          std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const std::string_view t = core::common::Text::Trim(*text);
    const std::size_t colon = t.find(':');
    // "9:05" has its colon at 1 and passes; ":30" and "015:30" do not.
    if (colon == std::string_view::npos || colon < 1 || colon > 2) return std::nullopt;
    const std::string_view h = t.substr(0, colon), m = t.substr(colon + 1);
    if (!AllDigits(h) || m.size() != 2 || !AllDigits(m)) return std::nullopt;
    const int hour = std::atoi(std::string(h).c_str()), minute = std::atoi(std::string(m).c_str());
    if (hour > 23 || minute > 59) return std::nullopt;
    // The day count is reused as a local date, so the picked day stays the same whatever the
    // offset.
    const local_seconds local = local_days(day.time_since_epoch()) + hours(hour) + minutes(minute);
    return Moment{local, OffsetOf(local)};
}

void ReplayChartLauncher::Ask(QWidget* parent, Inputs inputs, std::function<void(std::optional<Choice>)> done) {
    if (!parent) {
        if (done) done(std::nullopt);
        return;
    }
    auto* dialog = new ReplayLauncherDialog(parent, std::move(inputs));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes on confirm and on cancel alike. The result is read here because
    // WA_DeleteOnClose disposes of the dialog afterwards.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Result());
    });
    dialog->open();
}

void ReplayChartLauncher::OpenAsync(QWidget* parent, Inputs inputs) {
    // Copied out before inputs is moved into the dialog.
    auto create = inputs.CreateReplayChart;
    Ask(parent, std::move(inputs), [create = std::move(create)](std::optional<Choice> choice) {
        if (!choice || !create) return;
        ChartWindow* window = create(choice->Instrument);
        if (!window) return;
        // Shown before the tape is opened, so that a failure there or in StartReplay has a window
        // for its notice.
        window->show();
        try {
            core::replay::TickTape tape(choice->Folder, choice->Instrument);
            window->StartReplay(std::move(tape), time_point_cast<milliseconds>(choice->From.Utc()),
                                time_point_cast<milliseconds>(choice->To.Utc()));
        } catch (...) {
            window->ShowNotice(QStringLiteral("No se pudo abrir la cinta de ticks: ") +
                               QString::fromStdString(core::common::ExceptionMessage(std::current_exception())));
        }
    });
}

}  // namespace vc::app::replay
