#pragma once
// The pencil shown while a drawing or range tool is in use: a 32 × 32 bitmap with its hot spot at
// the tip, made once and shared by every chart.

#include <QCursor>

namespace vc::app::chart {

class PencilCursor {
public:
    static const QCursor& Instance();
    // The cursor's picture (32 × 32, 96 dots per inch).
    static QImage Picture();
};

}  // namespace vc::app::chart
