#pragma once
// The hedge's signals and simulated record: each bar series goes through the smart-money
// structure engine; a bearish swing break of structure on the entry bars opens a short (when the
// context allows it and none is open), a bullish internal break (of structure or of character) on
// the exit bars closes it; the context is bearish after a bearish swing break of the context bars
// until a bullish one. Pure functions.

#include <functional>
#include <span>
#include <vector>

#include "Core/Hedge/HedgeBar.h"
#include "Core/Hedge/HedgeSettings.h"
#include "Core/Hedge/HedgeSignal.h"
#include "Core/Hedge/SimulatedHedge.h"
#include "Core/Indicators/Structure/SmcEngine.h"

namespace vc::core::hedge {

class HedgeSimulator {
public:
    using Bars = std::span<const HedgeBar>;

    // Settings normalised. The exit bars reuse the entry bars' engine when they are the same list;
    // the context bars always get an engine of their own. Hedges in entry order.
    static std::vector<SimulatedHedge> Run(Bars entryBars, Bars exitBars, Bars contextBars,
                                           const HedgeSettings& settings);

    // Entries at the time of an exit are dropped; the rest, merged with the exits by time (exits
    // first at equal times, detection order kept), open a hedge when flat and the context is bearish
    // then, and the exits close it. At most the last hedge is open.
    static std::vector<SimulatedHedge> Replay(std::span<const HedgeSignal> entries, std::span<const HedgeSignal> exits,
                                              const std::function<bool(double)>& contextBearish);

private:
    static HedgeSignal SignalAt(Bars bars, std::int32_t index);
    static indicators::SmcEngine RunEngine(Bars bars, std::int32_t swingLength);
};

}  // namespace vc::core::hedge
