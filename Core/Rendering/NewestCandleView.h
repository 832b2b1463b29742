#pragma once
// What of the newest candle a frame keeps in sight, in control pixels: its column and the last
// price's line from it to the price axis (the parts inside the plot), and its bar in the volume
// panel. The texts that give way to them keep off these rectangles; none is set while the newest
// candle is out of view.

#include <optional>
#include <vector>

#include "Core/Market/CandleList.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/ScreenRect.h"

namespace vc::core::rendering {

struct NewestCandleView {
    std::optional<ScreenRect> Column;
    std::optional<ScreenRect> LastPrice;  // the line as painted, with a little room above and below it
    std::optional<ScreenRect> VolumeBar;

    static NewestCandleView Of(const market::CandleList& candles, const std::optional<double>& lastPrice,
                               const FootprintLayout& layout);
    // The column and the last price, those that are set.
    std::vector<ScreenRect> InPlot() const;

    // The largest shown volume of the visible candles, the volume panel's full height.
    static double VolumePeak(const market::CandleList& candles, const FootprintLayout& layout);
    // The volume panel's bar of the candle at `index`, growing from the panel's foot.
    static ScreenRect VolumeBarOf(double shownVolume, double peak, int index, const FootprintLayout& layout) noexcept;
};

}  // namespace vc::core::rendering
