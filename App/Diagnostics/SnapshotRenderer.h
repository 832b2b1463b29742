#pragma once
// Pictures of a chart without a window: the chart painted by the program's own renderer into
// images and written as PNG files, one per look (zooms, crosshair, order mode, candles), with a
// progress file in the temporary folder.

#include <array>
#include <filesystem>
#include <string_view>

#include "App/Chart/SnapshotView.h"

namespace vc::app::diagnostics {

class SnapshotRenderer {
public:
    static constexpr std::string_view ProgressFileName = "qzv-render-debug.txt";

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

    // Paints the looks whose painters exist into their files (width × height px), each frame painted
    // twice by a new renderer, and notes each file and the end of the loop in the progress file.
    // Raises an Error when the chart yields no layout or a file cannot be written.
    static void RenderViews(const chart::SnapshotView& snapshot, const std::filesystem::path& file, int width,
                            int height);
};

}  // namespace vc::app::diagnostics
