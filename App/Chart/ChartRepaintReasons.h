#pragma once
// Repaint reasons of the chart control's drawing, measuring and profile-range call sites, shared by
// the files the control is written in.

namespace vc::app::chart {

struct ChartRepaintReasons {
    static constexpr int MacroEvents = 59;  // the chart window handed new macro events
    static constexpr int AmountsShownOrHidden = 60;  // the amount privacy switch changed
    static constexpr int SetProfileRanges = 358;
    static constexpr int SetDrawings = 372;
    static constexpr int SetTool = 385;
    static constexpr int SetVolumeProfileTool = 402;
    static constexpr int SetMeasureTool = 416;
    static constexpr int DrawingsChanged = 423;
    static constexpr int DrawingPointAdded = 501;
    static constexpr int DrawingDragged = 538;
    static constexpr int ProfileRangesChanged = 546;
    static constexpr int MeasureByMiddleButton = 718;
    static constexpr int MeasureByTool = 745;
    static constexpr int LockedDrawingSelected = 810;
    static constexpr int DrawingDragStarted = 815;
    static constexpr int SelectionClearedByClick = 822;
    static constexpr int EscapeCancelsRange = 981;
    static constexpr int EscapeClearsSelection = 986;
    static constexpr int RangeAnchorSet = 1034;
    static constexpr int RangeAlreadyPresent = 1042;
    static constexpr int NoSwingFound = 1095;
    static constexpr int SwingRangeAlreadyPresent = 1099;
    static constexpr int DrawingEdited = 1147;
    static constexpr int DrawingSelectedByMenu = 1161;
    static constexpr int MenuPrice = 1170;  // the context menu opened or closed: its price's crosshair
    static constexpr int MeasurementMoved = 1294;
    static constexpr int DrawingPreviewMoved = 1300;
    static constexpr int MeasurementEnded = 1352;
};

}  // namespace vc::app::chart
