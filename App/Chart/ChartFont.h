#pragma once
// A typeface at one pixel size that lays texts out itself, one glyph per code point with the
// font's advances (no shaping, no kerning), and draws them as glyph runs. Chart texts are numbers,
// times and short labels, drawn thousands of times per frame: this costs a few lookups per
// character and allocates nothing.

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include <QGlyphRun>
#include <QRawFont>

#include "Core/Rendering/ScreenRect.h"

class QPainter;

namespace vc::app::chart {

class ChartFont {
public:
    enum class Align { Left, Center, Right };

    ChartFont() = default;
    ChartFont(const QRawFont& typeface, double pixelSize);

    bool IsValid() const noexcept { return raw_.isValid(); }
    double Size() const noexcept { return size_; }
    // Distances above and below the baseline, both positive.
    double Ascent() const noexcept { return ascent_; }
    double Descent() const noexcept { return descent_; }
    // The baseline that centres the font's ascent and descent on a y.
    double BaselineFor(double centreY) const noexcept { return centreY + (ascent_ - descent_) * 0.5; }

    // Whether the typeface has a glyph for every code point of the UTF-8 text.
    bool Covers(std::string_view text) const;
    // The first code point without a glyph, or none (0).
    char32_t FirstMissing(std::string_view text) const;

    double Width(std::string_view text) const;
    // The rectangle the text's letters cover when drawn with its baseline at y, aligned on x: from
    // the top of the capitals to the bottom of the descenders.
    core::rendering::ScreenRect Box(std::string_view text, double x, double y, Align align = Align::Left) const;

    // Draws the UTF-8 text with its baseline at y, aligned on x, in the painter's pen colour.
    void Draw(QPainter& painter, std::string_view text, double x, double y, Align align = Align::Left) const;

private:
    struct Glyph {
        quint32 Index = 0;
        float Advance = 0;
    };
    const Glyph& GlyphOf(char32_t codePoint) const;

    QRawFont raw_;
    double size_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
    double capHeight_ = 0;
    mutable std::array<Glyph, 128> ascii_{};
    mutable std::array<bool, 128> asciiKnown_{};
    mutable std::unordered_map<char32_t, Glyph> others_;
    mutable QGlyphRun run_;
};

// Decodes one code point of UTF-8 at `at` and advances it; malformed bytes give U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& at) noexcept;

}  // namespace vc::app::chart
