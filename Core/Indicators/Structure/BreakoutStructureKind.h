#pragma once

namespace vc::core::indicators {

// The market-structure kind of a significant breakout.
enum class BreakoutStructureKind {
    StructuralBos = 0,
    MinorPivotBreak = 1,
    Choch = 2,
    NoStructure = 3,
};

}  // namespace vc::core::indicators
