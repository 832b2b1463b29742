#include "Core/Drawings/DrawingKinds.h"

namespace vc::core::drawings {

std::string_view DrawingKinds::Label(DrawingKind kind) noexcept {
    switch (kind) {
        case DrawingKind::HorizontalLine: return "Línea horizontal";
        case DrawingKind::HorizontalRay: return "Rayo horizontal";
        case DrawingKind::TrendLine: return "Línea de tendencia";
        case DrawingKind::FibRetracement: return "Retroceso Fibonacci";
        case DrawingKind::FibExtension: return "Extensión Fibonacci";
        case DrawingKind::Rectangle: return "Rectángulo";
        case DrawingKind::Long: return "Largo (compra) con riesgo y beneficio";
        case DrawingKind::Short: return "Corto (venta) con riesgo y beneficio";
    }
    return "Rectángulo";
}

std::string_view DrawingKinds::MemberName(DrawingKind kind) noexcept {
    switch (kind) {
        case DrawingKind::HorizontalLine: return "HorizontalLine";
        case DrawingKind::HorizontalRay: return "HorizontalRay";
        case DrawingKind::TrendLine: return "TrendLine";
        case DrawingKind::FibRetracement: return "FibRetracement";
        case DrawingKind::FibExtension: return "FibExtension";
        case DrawingKind::Rectangle: return "Rectangle";
        case DrawingKind::Long: return "Long";
        case DrawingKind::Short: return "Short";
    }
    return {};
}

}  // namespace vc::core::drawings
