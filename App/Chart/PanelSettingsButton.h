#pragma once
// The gear in the header of a chart: a flyout with the chart's own preferences, from which zoom
// the footprint numbers show and, for the main chart, the lower-timeframe window and its size.
// Values the host shows never raise the events. UI thread.

#include <functional>

#include <QToolButton>

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vc::app::chart {

class PanelSettingsButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr double MinimumZoom = 0.26;
    static constexpr double MaximumZoom = 3;

    explicit PanelSettingsButton(QWidget* parent = nullptr);

    // The zoom, rounded to 2 decimals, in the zoom box.
    void Show(double zoom);
    void ShowLowerTimeframeSize(int width, int height);
    void ShowLowerTimeframeWindow(bool on);
    void SetLowerTimeframeSectionVisible(bool visible);
    void SetCurrentZoomSource(std::function<double()> source) { currentZoom_ = std::move(source); }
    // Why the chart shows no numbers at its zoom (empty: nothing to explain), read at each opening.
    void SetNumbersNoteSource(std::function<QString()> source) { numbersNote_ = std::move(source); }
    // The current zoom clamped to 0.26..3 and rounded to 2 decimals goes into the zoom box.
    void UseCurrentZoom();
    void Open();

    // For the window and tests.
    QFrame* Flyout() const noexcept { return flyout_; }
    QDoubleSpinBox* ZoomBox() const noexcept { return zoom_; }
    QLabel* ZoomHint() const noexcept { return hint_; }
    QLabel* NumbersNote() const noexcept { return note_; }
    QCheckBox* LowerTimeframeBox() const noexcept { return lowerTimeframe_; }
    QSpinBox* WidthBox() const noexcept { return width_; }
    QSpinBox* HeightBox() const noexcept { return height_; }
    QWidget* LowerTimeframeSection() const noexcept { return section_; }

Q_SIGNALS:
    void NumbersMinZoomChanged(double zoom);
    void LowerTimeframeWindowChanged(bool on);
    void LowerTimeframeSizeChanged(int width, int height);

private:
    QFrame* flyout_ = nullptr;
    QDoubleSpinBox* zoom_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* useCurrent_ = nullptr;
    QCheckBox* lowerTimeframe_ = nullptr;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QWidget* section_ = nullptr;
    std::function<double()> currentZoom_;
    std::function<QString()> numbersNote_;
    bool updating_ = false;
};

}  // namespace vc::app::chart
