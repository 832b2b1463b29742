#pragma once
// The chart's fixed colours, as 0xAARRGGBB.

#include <QColor>

namespace vc::app::chart::palette {

inline constexpr QRgb Background = 0xFF14171Cu;      // canvas, currency label box
inline constexpr QRgb Grid = 0xFF262B33u;            // price grid, volume panel border
inline constexpr QRgb Text = 0xFFC9D1D9u;            // default text, footprint numbers
inline constexpr QRgb Muted = 0xFF7D8590u;           // price and time labels, zero delta, heads-up texts
inline constexpr QRgb Up = 0xFF2EA67Au;              // bullish candle, positive delta, stacked buy imbalance
inline constexpr QRgb Down = 0xFFD6584Fu;            // bearish candle, negative delta
inline constexpr QRgb PointOfControl = 0xFFE3B341u;
inline constexpr QRgb VolumePanel = 0xFF8B949Eu;
inline constexpr QRgb VolumeBar = 0x46C9D1D9u;       // footprint volume bar (bars mode)
inline constexpr QRgb CellShade = 0xFF3C5A8Cu;       // footprint cell background, alpha by volume
inline constexpr QRgb StackedSell = 0xFFFF9800u;
inline constexpr QRgb OrderMode = 0xFFD29922u;       // crosshair in order mode and its hint
inline constexpr QRgb CrosshairTag = 0xFFF2CC60u;
inline constexpr QRgb CrosshairTagText = 0xFF14171Cu;
inline constexpr QRgb HudBox = 0xD70D1117u;
inline constexpr QRgb HudBoxBorder = 0xFF30363Du;
inline constexpr QRgb Magenta = 0xFFFF00FFu;         // an unusable colour text
inline constexpr QRgb PanelBarOutline = 0xC814171Cu;
inline constexpr QRgb PanelBarEmphasized = 0xD2FFFFFFu;

// Indicator histograms and range profiles.
inline constexpr QRgb ValueAreaBar = 0x5F5A96FFu;    // volume bar inside the value area
inline constexpr QRgb OutsideValueBar = 0x3C96A0B4u; // volume bar outside it
inline constexpr QRgb RangeFill = 0x165A8CDCu;       // range box and pending range
inline constexpr QRgb RangeOutline = 0xBE5A8CDCu;
inline constexpr QRgb RangePoc = 0xFFFF0000u;
inline constexpr QRgb RangeValueEdge = 0xFFFFA500u;  // VAH and VAL
inline constexpr QRgb SinglePrintFill = 0x28C4A030u;
inline constexpr QRgb SinglePrintOutline = 0xD2C4A030u;
inline constexpr QRgb LowVolumePrintFill = 0x3AFF00FFu;
inline constexpr QRgb LowVolumePrintOutline = 0xFFFF00FFu;
inline constexpr QRgb RangeVwap = 0xFFFF8C00u;
inline constexpr QRgb RangeCloseButton = 0xEBB03838u;
inline constexpr QRgb White = 0xFFFFFFFFu;

// Chart styles, candle-range statistics and price lines.
inline constexpr QRgb StyleLine = 0xFF58A6FFu;       // line chart through the closes
inline constexpr QRgb CrtStatsBox = 0xD714171Cu;
inline constexpr QRgb MarkerDark = 0xFF14171Cu;      // text on "check" and "outcome" markers
inline constexpr QRgb BadgeBox = 0xE1121212u;        // "badge" marker background
inline constexpr QRgb BubbleText = 0xFFE6EDF3u;
inline constexpr QRgb CloseButtonShade = 0x6E000000u;  // close button of a trading line

// A palette colour with another alpha.
inline QColor WithAlpha(QRgb rgb, int alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlpha(alpha);
    return c;
}

}  // namespace vc::app::chart::palette
