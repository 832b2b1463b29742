#pragma once
// Texts of one font kept as prepared images. A label painted into a transparent image and blended
// onto the frame gives the pixels its glyphs give painted directly (grey-scale glyph coverage is
// the colour scaled by the coverage, blended source-over either way), at a fraction of the cost
// per glyph. An image holds one text in one colour at one sub-pixel offset, so a label that keeps
// its place from frame to frame is prepared once; a label seen for the first time is painted
// directly, and only one seen again in the next frame gets its image. Labels not drawn in a frame
// are dropped when the frame ends. Used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRgb>

#include "App/Chart/ChartFont.h"

namespace vc::app::chart {

class LabelImageCache {
public:
    // Images are held to this many bytes; beyond it labels are painted directly.
    static constexpr std::size_t MaxBytes = 16u << 20;

    // The font outlives the cache.
    explicit LabelImageCache(const ChartFont& font) : font_(font) {}

    // As ChartFont::Draw: the UTF-8 text with its baseline at y, aligned on x, in the painter's pen
    // colour. Canvases that are scaled, translucent or not blending source-over are painted directly.
    void Draw(QPainter& canvas, std::string_view text, double x, double y, ChartFont::Align align = ChartFont::Align::Left);

    // Ends a frame: drops the labels it did not draw.
    void EndFrame();

    int Count() const noexcept { return static_cast<int>(labels_.size()); }
    int ImageCount() const noexcept;

private:
    struct KeyView {
        std::string_view Text;
        QRgb Color;
        double FractionX;
        double FractionY;
    };
    struct Key {
        std::string Text;
        QRgb Color;
        double FractionX;
        double FractionY;
        KeyView View() const noexcept { return {Text, Color, FractionX, FractionY}; }
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& key) const noexcept;
        std::size_t operator()(const Key& key) const noexcept { return (*this)(key.View()); }
    };
    struct KeyEqual {
        using is_transparent = void;
        static bool Same(const KeyView& a, const KeyView& b) noexcept;
        bool operator()(const Key& a, const Key& b) const noexcept { return Same(a.View(), b.View()); }
        bool operator()(const KeyView& a, const Key& b) const noexcept { return Same(a, b.View()); }
        bool operator()(const Key& a, const KeyView& b) const noexcept { return Same(a.View(), b); }
    };
    struct Label {
        QImage Image;         // null until the label is seen in two frames running, or when blank
        QPoint Offset;        // of the image's top left from the whole-pixel point of the text
        std::uint64_t Seen = 0;  // the last frame that drew it
        bool Prepared = false;
    };

    void Prepare(Label& label, std::string_view text, QRgb color, double fractionX, double fractionY,
                 QPainter::RenderHints hints);

    const ChartFont& font_;
    std::unordered_map<Key, Label, KeyHash, KeyEqual> labels_;
    std::uint64_t frame_ = 1;
    std::size_t bytes_ = 0;
    QImage scratch_;
};

}  // namespace vc::app::chart
