/*
 * Turns the newest candle of a list into up to three pixel rectangles for the current layout. The
 * column and the last price's band pass through one clipping step that drops whatever has no area
 * left in the plot, while the volume bar is scaled against the peak of the visible candles.
 * Nothing is kept between calls, so a new layout, list or price needs a new view.
 */
#include "Core/Rendering/NewestCandleView.h"

#include <algorithm>

namespace vc::core::rendering {

NewestCandleView NewestCandleView::Of(const market::CandleList& candles, const std::optional<double>& lastPrice,
                                      const FootprintLayout& layout) {
    NewestCandleView view;
    const int newest = candles.Count() - 1;
    // With no candles newest is -1, which a StartIndex of 0 or more turns away here, before
    // candles[newest] is read. EndIndex is exclusive.
    if (newest < layout.StartIndex || newest >= layout.EndIndex) return view;
    const auto inPlot = [&](double left, double top, double right, double bottom) -> std::optional<ScreenRect> {
        left = std::max(left, 0.0);
        top = std::max(top, 0.0);
        right = std::min(right, layout.AxisLeft);
        bottom = std::min(bottom, layout.PlotHeight);
        // A rectangle wholly outside the plot has crossed or equal edges after the clamping, so it
        // becomes unset instead of getting a negative size.
        if (right <= left || bottom <= top) return std::nullopt;
        return ScreenRect{left, top, right - left, bottom - top};
    };
    const market::FrozenCandle& candle = candles[newest];
    const double x = layout.ColumnLeft(newest);
    // PriceToTop gives the top of a price's row, so the low needs one more RowHeight to take in
    // its own row.
    view.Column = inPlot(x, layout.PriceToTop(candle.High()), x + layout.ColumnWidth,
                         layout.PriceToTop(candle.Low()) + layout.RowHeight);
    if (lastPrice) {
        const double y = layout.PriceToTop(*lastPrice) + layout.RowHeight * 0.5;
        // The band is at least 3 px high: rows of 1 px give a half of 1.5, rows of 10 px a half of
        // 5.
        const double half = std::max(layout.RowHeight, 3.0) * 0.5;
        view.LastPrice = inPlot(x, y - half, layout.AxisLeft, y + half);
    }
    if (layout.VolumeHeight > 0) {
        const double peak = VolumePeak(candles, layout);
        // VolumeBarOf divides by the peak, so it must not be reached when no visible candle has
        // volume.
        if (peak > 0) {
            const ScreenRect bar = VolumeBarOf(candle.ShownVolume(), peak, newest, layout);
            if (bar.Width > 0 && bar.Height > 0) view.VolumeBar = bar;
        }
    }
    return view;
}

std::vector<ScreenRect> NewestCandleView::InPlot() const {
    std::vector<ScreenRect> rects;
    if (Column) rects.push_back(*Column);
    if (LastPrice) rects.push_back(*LastPrice);
    return rects;
}

double NewestCandleView::VolumePeak(const market::CandleList& candles, const FootprintLayout& layout) {
    const int end = std::min(layout.EndIndex, candles.Count());
    double peak = 0;
    for (int i = std::max(0, layout.StartIndex); i < end; ++i) peak = std::max(peak, candles[i].ShownVolume());
    return peak;
}

ScreenRect NewestCandleView::VolumeBarOf(double shownVolume, double peak, int index,
                                         const FootprintLayout& layout) noexcept {
    const double w = layout.ColumnWidth * 0.7;
    const double bottom = layout.VolumeTop() + layout.VolumeHeight - 2;
    // In a panel 60 px high, a candle with half the peak's volume gets 0.5 * 54 = 27 px. The peak
    // itself gets 54 px, which leaves 4 px free above it and 2 px below.
    const double h = shownVolume * (layout.VolumeHeight - 6) / peak;
    return {layout.ColumnLeft(index) + (layout.ColumnWidth - w) * 0.5, bottom - h, w, h};
}

}  // namespace vc::core::rendering
