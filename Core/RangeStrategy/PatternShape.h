/*
 * Names the six sloped pattern outlines and gives each its Spanish display text.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace vc::core::rangestrategy {

// The shape of a sloped pattern.
enum class PatternShape : std::int32_t {
    // The explicit values fix the number behind each name, so reordering the lines changes
    // nothing.
    Pennant = 0,
    RisingWedge = 1,
    FallingWedge = 2,
    SymmetricalTriangle = 3,
    AscendingTriangle = 4,
    DescendingTriangle = 5,
};

// The shape's display name ("Banderín", "Cuña ascendente", …).
constexpr std::string_view PatternShapeName(PatternShape shape) noexcept {
    switch (shape) {
        case PatternShape::Pennant: return "Banderín";
        case PatternShape::RisingWedge: return "Cuña ascendente";
        case PatternShape::FallingWedge: return "Cuña descendente";
        case PatternShape::SymmetricalTriangle: return "Triángulo simétrico";
        case PatternShape::AscendingTriangle: return "Triángulo ascendente";
        case PatternShape::DescendingTriangle: return "Triángulo descendente";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "";
}

}  // namespace vc::core::rangestrategy
