#pragma once
// Process-wide counters of how hard the chart display works: repaint requests by origin (the
// caller's source line) and by chart, frames drawn and their draw time on the render thread,
// frames served from the cached image, frame preparation and pointer handling on the UI thread,
// and the UI thread's delay as its probe measures it. Every 10 s while frames are drawn, two
// lines ("Render: …", "Interfaz: …") go to the log and the counters start again.
// Times are monotonic-clock ticks of 1 ns, converted only when reporting. Any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vc::core::diagnostics {

class RenderLoad {
public:
    static constexpr std::chrono::seconds ReportInterval{10};

    static std::int64_t Ticks() noexcept;

    static void CountRepaintRequest(int origin, std::int64_t chartId);
    // Logs once per process which painter draws the charts.
    static void NoteSurface();
    static void NotePointerMove(std::int64_t ticks);
    static void NotePrepare(std::int64_t ticks);
    static void NoteUiDelay(std::int64_t ticks);
    // One frame drawn for that chart; starts the report timer at the first.
    static void Record(std::int64_t ticks, std::int64_t chartId);
    static void NoteTextureReuse() noexcept;
    // True for the first caller only: the UI probe starts once per process.
    static bool ClaimUiProbe() noexcept;

    // The report timer's work: logs the two lines when a frame was drawn; resets everything.
    static void Report();
    // The two lines of the interval so far (none without a frame); resets everything.
    static std::optional<std::pair<std::string, std::string>> TakeReport();
};

}  // namespace vc::core::diagnostics
