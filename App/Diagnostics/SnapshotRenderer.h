#pragma once
// Pictures of a chart without a window, broker or recorded data: a simulated ES chart built by a
// chart engine, painted by the program's own renderer into images and written as PNG files, one
// per look (zooms, crosshair, order mode, candles), with a progress file in the temporary folder.

#include <array>
#include <filesystem>
#include <string_view>

#include "Core/Engine/ChartSnapshot.h"

namespace vc::app::diagnostics {

class SnapshotRenderer {
public:
    static constexpr std::string_view ProgressFileName = "qzv-render-debug.txt";
    static constexpr std::string_view Symbol = "ES";
    static constexpr int Seed = 3;
    static constexpr int Candles = 60;
    static constexpr int TicksPerCandle = 900;

    enum class CrosshairKind { None, At60x40, OrderMode };

    // One look of the chart: the view's zoom and auto-fit, the crosshair at 60 % × 40 % of the
    // plot, what is added to the frame and the renderer's flags.
    struct ViewVariant {
        std::string_view Suffix;
        double Zoom;
        bool AutoFit;
        CrosshairKind Crosshair;
        bool BarTimer;       // the default bar timer
        bool Gamma;          // synthetic gamma levels
        bool Operations;     // synthetic trading lines, drawings and macro events
        bool FootprintMode;
        bool CandlePointOfControl;
    };

    static const std::array<ViewVariant, 8>& Variants();

    // The file of a picture: the given path for the first one, else the path without its
    // extension followed by the suffix and ".png".
    static std::filesystem::path PictureFile(const std::filesystem::path& given, std::string_view suffix);

    static std::filesystem::path ProgressFile();
    // Appends a line (UTF-8, no byte-order mark); a progress file that cannot be written is skipped.
    static void AppendProgress(std::string_view line);

    // The simulated chart: 60 M5 candles of 900 trades each from the seeded tick source, ending
    // now, through a chart engine; its pictures; the engine closed at the end. Raises an Error
    // when a picture cannot be painted or written.
    static void RenderSimulatedToPng(const std::filesystem::path& file, int width, int height);

    // Paints the looks whose painters exist into their files (width × height px), each frame painted
    // twice by a new renderer, and notes each file and the end of the loop in the progress file.
    // Raises an Error when the chart yields no layout or a file cannot be written.
    static void RenderViews(const core::engine::ChartSnapshot& snapshot, const std::filesystem::path& file, int width,
                            int height);
};

}  // namespace vc::app::diagnostics
