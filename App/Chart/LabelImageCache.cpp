/*
 * Decides for each label whether to paint it through the font or blit a stored image. Draw looks
 * the text up by colour and sub-pixel fraction: a miss records an empty entry stamped with the
 * current frame, and a hit stamped earlier has Prepare render and crop the image. EndFrame belongs
 * after the last Draw of a frame, because it erases entries without the current stamp and then
 * advances the counter. bytes_ must change together with the stored images, since it decides
 * whether more may be made.
 */
#include "App/Chart/LabelImageCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <QPainter>
#include <QTransform>

namespace vc::app::chart {

namespace {

// The shifted seed makes the result depend on order, so swapping the X and Y fractions normally
// gives another hash.
std::size_t Mix(std::size_t seed, std::uint64_t value) noexcept {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace

// Stored keys hash through this overload too, so a lookup by view finds them without building a
// string. The fractions go in as bits because equality compares bits; the two must stay in step.
std::size_t LabelImageCache::KeyHash::operator()(const KeyView& key) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(key.Text);
    h = Mix(h, key.Color);
    h = Mix(h, std::bit_cast<std::uint64_t>(key.FractionX));
    return Mix(h, std::bit_cast<std::uint64_t>(key.FractionY));
}

bool LabelImageCache::KeyEqual::Same(const KeyView& a, const KeyView& b) noexcept {
    // Fractions compare by bits: they come from the same arithmetic frame after frame.
    return a.Color == b.Color && std::bit_cast<std::uint64_t>(a.FractionX) == std::bit_cast<std::uint64_t>(b.FractionX) &&
           std::bit_cast<std::uint64_t>(a.FractionY) == std::bit_cast<std::uint64_t>(b.FractionY) && a.Text == b.Text;
}

int LabelImageCache::ImageCount() const noexcept {
    return static_cast<int>(std::count_if(labels_.begin(), labels_.end(),
                                          [](const auto& entry) { return !entry.second.Image.isNull(); }));
}

void LabelImageCache::Draw(QPainter& canvas, std::string_view text, double x, double y, ChartFont::Align align) {
    if (text.empty() || !font_.IsValid()) return;
    const QTransform& device = canvas.deviceTransform();
    const QPen& pen = canvas.pen();
    // Whole-pixel translations only: anything else would resample the image.
    const bool plain = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
                       device.dy() == std::floor(device.dy()) && canvas.opacity() == 1.0 &&
                       canvas.compositionMode() == QPainter::CompositionMode_SourceOver &&
                       pen.brush().style() == Qt::SolidPattern;
    // This path touches no entry, so a label drawn only this way in a frame loses its image at
    // EndFrame.
    if (!plain) {
        font_.Draw(canvas, text, x, y, align);
        return;
    }
    // The left end exactly as ChartFont::Draw finds it.
    if (align != ChartFont::Align::Left) {
        // With x 100 and width 40, right alignment starts at 60 and centring at 80. The later font
        // calls therefore pass no alignment.
        const double width = font_.Width(text);
        x -= align == ChartFont::Align::Right ? width : width * 0.5;
    }
    const double deviceX = x + device.dx(), deviceY = y + device.dy();
    // Floor keeps the fraction in [0, 1) left of the origin too: 13.25 splits into 13 and 0.25,
    // -0.25 into -1 and 0.75.
    const double wholeX = std::floor(deviceX), wholeY = std::floor(deviceY);
    const KeyView key{text, pen.color().rgba(), deviceX - wholeX, deviceY - wholeY};

    auto it = labels_.find(key);
    if (it == labels_.end()) {
        // With the budget spent, a new text leaves no entry and stays with the font until EndFrame
        // frees room.
        if (bytes_ < MaxBytes)
            labels_.emplace(Key{std::string(text), key.Color, key.FractionX, key.FractionY}, Label{QImage(), QPoint(), frame_, false});
        font_.Draw(canvas, text, x, y);
        return;
    }
    Label& label = it->second;
    // A text drawn twice within its first frame still has the current stamp, so the repeat alone
    // does not earn it an image.
    if (!label.Prepared && label.Seen != frame_ && bytes_ < MaxBytes)
        Prepare(label, text, key.Color, key.FractionX, key.FractionY, canvas.renderHints());
    // Stamped even when the budget held the image back, so the entry survives EndFrame and can be
    // prepared later.
    label.Seen = frame_;
    if (!label.Prepared) {
        font_.Draw(canvas, text, x, y);
        return;
    }
    // The painter adds its own translation, so it is taken off first: whole 13 with dx 3 draws at
    // 10. A prepared label with a null image is blank and needs no drawing.
    if (!label.Image.isNull())
        canvas.drawImage(QPoint(static_cast<int>(wholeX - device.dx()) + label.Offset.x(),
                                static_cast<int>(wholeY - device.dy()) + label.Offset.y()),
                         label.Image);
}

// Renders into the shared scratch image, then stores a cropped copy. Call it once per label:
// bytes_ is only added to here, and Draw's Prepared test prevents a second count.
void LabelImageCache::Prepare(Label& label, std::string_view text, QRgb color, double fractionX, double fractionY,
                              QPainter::RenderHints hints) {
    // Room around the advances for bearings, accents and descenders.
    const int pad = static_cast<int>(std::ceil(font_.Size())) + 2;
    // Size 12 and ascent 9.5 give pad 14 and baseline 24. An advance of 40.2 then makes the width
    // 41 + 28 + 1 = 70, the last pixel leaving room for the fraction.
    const int baseline = pad + static_cast<int>(std::ceil(font_.Ascent()));
    const int width = static_cast<int>(std::ceil(font_.Width(text))) + 2 * pad + 1;
    const int height = baseline + static_cast<int>(std::ceil(font_.Descent())) + pad + 1;
    // Each side only grows, so one buffer serves all later texts that fit.
    if (scratch_.width() < width || scratch_.height() < height)
        scratch_ = QImage(std::max(width, scratch_.width()), std::max(height, scratch_.height()),
                          QImage::Format_ARGB32_Premultiplied);
    // Clears just the area scanned below, at four bytes a pixel; without it an earlier text would
    // show through.
    for (int row = 0; row < height; ++row) std::memset(scratch_.scanLine(row), 0, static_cast<std::size_t>(width) * 4);
    {
        // The inner scope ends the painter before the pixels are read. The canvas's hints keep the
        // smoothing the same as in direct painting.
        QPainter painter(&scratch_);
        painter.setRenderHints(hints);
        painter.setPen(QColor::fromRgba(color));
        font_.Draw(painter, text, pad + fractionX, baseline + fractionY);
    }
    // The image keeps only the painted pixels: blending transparent ones costs as much.
    int left = width, right = -1, top = height, bottom = -1;
    for (int row = 0; row < height; ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(scratch_.constScanLine(row));
        int first = 0;
        while (first < width && pixels[first] == 0) ++first;
        // Skipping blank rows also guarantees that the backward search below meets a painted pixel
        // before it runs off the row.
        if (first == width) continue;
        int last = width - 1;
        while (pixels[last] == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, row);
        bottom = row;
    }
    // Set before the blank return, so a text of spaces is not rendered and scanned again every
    // frame.
    label.Prepared = true;
    if (bottom < 0) return;  // nothing visible: spaces
    // A deep copy, so the next Prepare may overwrite the scratch image.
    label.Image = scratch_.copy(left, top, right - left + 1, bottom - top + 1);
    // With pad 14 and baseline 24, a box starting at (15, 16) gets the offset (1, -8), eight
    // pixels above the baseline.
    label.Offset = QPoint(left - pad, top - baseline);
    bytes_ += static_cast<std::size_t>(label.Image.sizeInBytes());
}

void LabelImageCache::EndFrame() {
    for (auto it = labels_.begin(); it != labels_.end();) {
        if (it->second.Seen == frame_) {
            ++it;
            continue;
        }
        // A null image has size 0, so entries that never got one leave the total unchanged.
        bytes_ -= static_cast<std::size_t>(it->second.Image.sizeInBytes());
        it = labels_.erase(it);
    }
    // Advancing last makes the survivors' stamps old, which is what lets the next Draw prepare
    // them.
    ++frame_;
}

}  // namespace vc::app::chart
