/*
 * Turns UTF-8 text into glyph indexes and pen positions, measures it and draws it through one
 * reused glyph run. Measuring, coverage checks and drawing all walk the text with NextCodePoint
 * and look each code point up in GlyphOf, so widths and drawn positions rest on the same advances.
 * Glyphs are looked up in the typeface on first use and cached. The const methods fill these
 * caches and the shared run, so one instance must not be used from two threads at once.
 */
#include "App/Chart/ChartFont.h"

#include <vector>

#include <QPainter>
#include <QPointF>

namespace vc::app::chart {

char32_t NextCodePoint(std::string_view text, std::size_t& at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++at;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text consumes the rest and gives a single U+FFFD.
    if (at + static_cast<std::size_t>(length) > text.size()) {
        at = text.size();
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(at + static_cast<std::size_t>(k));
        // Stops on the offending byte without consuming it, so it is decoded next: C3 41 gives
        // U+FFFD and then "A".
        if ((c & 0xC0) != 0x80) {
            at += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return cp;
}

ChartFont::ChartFont(const QRawFont& typeface, double pixelSize) : raw_(typeface), size_(pixelSize) {
    // The size comes first because the metrics read below depend on it.
    raw_.setPixelSize(pixelSize);
    ascent_ = raw_.ascent();
    descent_ = raw_.descent();
    // Some typefaces report no cap height: most of the ascent then stands in for it.
    capHeight_ = raw_.capHeight() > 0 ? raw_.capHeight() : ascent_ * 0.75;
    run_.setRawFont(raw_);
}

// The returned reference stays valid while the font lives: the array is fixed and map nodes do not
// move on a rehash.
const ChartFont::Glyph& ChartFont::GlyphOf(char32_t codePoint) const {
    if (codePoint < 128) {
        Glyph& g = ascii_[codePoint];
        if (!asciiKnown_[codePoint]) {
            // Marked known before the lookup, so an unsupported character is remembered too, as
            // index 0 with no advance.
            asciiKnown_[codePoint] = true;
            if (raw_.supportsCharacter(static_cast<uint>(codePoint))) {
                const QChar c(static_cast<char16_t>(codePoint));
                quint32 index = 0;
                int count = 1;
                raw_.glyphIndexesForChars(&c, 1, &index, &count);
                QPointF advance;
                raw_.advancesForGlyphIndexes(&index, &advance, 1);
                g = Glyph{index, static_cast<float>(advance.x())};
            }
        }
        return g;
    }
    const auto it = others_.find(codePoint);
    if (it != others_.end()) return it->second;
    Glyph g;
    if (raw_.supportsCharacter(static_cast<uint>(codePoint))) {
        char16_t units[2] = {0, 0};
        int n = 1;
        // Qt takes UTF-16, so code points above U+FFFF become a surrogate pair: U+1F600 leaves
        // 0xF600, which gives D83D and DE00.
        if (codePoint >= 0x10000) {
            units[0] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            n = 2;
        } else {
            units[0] = static_cast<char16_t>(codePoint);
        }
        const QChar chars[2] = {QChar(units[0]), QChar(units[1])};
        quint32 indexes[2] = {0, 0};
        int count = 2;
        raw_.glyphIndexesForChars(chars, n, indexes, &count);
        QPointF advance;
        raw_.advancesForGlyphIndexes(indexes, &advance, 1);
        g = Glyph{indexes[0], static_cast<float>(advance.x())};
    }
    return others_.emplace(codePoint, g).first->second;
}

char32_t ChartFont::FirstMissing(std::string_view text) const {
    for (std::size_t at = 0; at < text.size();) {
        const char32_t cp = NextCodePoint(text, at);
        if (GlyphOf(cp).Index == 0) return cp;
    }
    return 0;
}

bool ChartFont::Covers(std::string_view text) const { return FirstMissing(text) == 0; }

double ChartFont::Width(std::string_view text) const {
    double width = 0;
    for (std::size_t at = 0; at < text.size();) width += GlyphOf(NextCodePoint(text, at)).Advance;
    return width;
}

// With a width of 40 and x at 100, the left edge is 100, 80 or 60 for left, centre and right.
core::rendering::ScreenRect ChartFont::Box(std::string_view text, double x, double y, Align align) const {
    const double width = Width(text);
    const double left = align == Align::Left ? x : (align == Align::Center ? x - width * 0.5 : x - width);
    // From the top of the capitals to the bottom of the descenders: what the letters cover.
    return {left, y - capHeight_, width, capHeight_ + descent_};
}

void ChartFont::Draw(QPainter& painter, std::string_view text, double x, double y, Align align) const {
    if (text.empty() || !raw_.isValid()) return;
    constexpr std::size_t Inline = 64;
    std::array<quint32, Inline> inlineIndexes;
    std::array<QPointF, Inline> inlinePositions;
    std::vector<quint32> heapIndexes;
    std::vector<QPointF> heapPositions;
    quint32* indexes = inlineIndexes.data();
    QPointF* positions = inlinePositions.data();
    // Short texts stay on the stack; only those over 64 bytes allocate.
    if (text.size() > Inline) {  // at most one glyph per byte
        heapIndexes.resize(text.size());
        heapPositions.resize(text.size());
        indexes = heapIndexes.data();
        positions = heapPositions.data();
    }
    int n = 0;
    double pen = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Glyph& g = GlyphOf(NextCodePoint(text, at));
        indexes[n] = g.Index;
        positions[n] = QPointF(pen, 0);
        pen += g.Advance;
        ++n;
    }
    // The alignment shift waits until the loop has summed the advances, which saves a second pass
    // through Width.
    if (align == Align::Right) x -= pen;
    else if (align == Align::Center) x -= pen * 0.5;
    // The run keeps pointers to the arrays instead of copying them, so they must outlive the draw
    // call below.
    run_.setRawData(indexes, positions, n);
    painter.drawGlyphRun(QPointF(x, y), run_);
}

}  // namespace vc::app::chart
