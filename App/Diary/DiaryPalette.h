#pragma once
// The colours of the trade diary and its charts.

#include <QColor>

namespace vc::app::diary {

class DiaryPalette {
public:
    static inline const QColor Positive{0x3f, 0xb9, 0x50};    // gains
    static inline const QColor Negative{0xf8, 0x51, 0x49};    // losses, error texts
    static inline const QColor Neutral{0x8b, 0x95, 0xa5};     // secondary texts, labels, the zero line
    static inline const QColor Text{0xe6, 0xed, 0xf3};        // main texts
    static inline const QColor Surface{0x1b, 0x20, 0x28};     // cards and sections
    static inline const QColor Border{0x2d, 0x34, 0x3f};      // borders and grid lines
    static inline const QColor Background{0x14, 0x17, 0x1c};  // the window

    // Positive above 0, Negative below 0, Neutral at 0.
    static const QColor& For(double value) noexcept {
        return value > 0 ? Positive : value < 0 ? Negative : Neutral;
    }
};

}  // namespace vc::app::diary
