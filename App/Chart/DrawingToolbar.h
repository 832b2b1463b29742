#pragma once
// The narrow bar of drawing tools beside a chart: one button per drawing kind, the volume-profile
// and measure toggles and undo. It only raises events; its highlighting is set from outside (the
// chart control's tool events), never by its own clicks. A bar too short for every button first
// makes them lower; the tools that still do not fit whole leave the column for the menu of a "more"
// button above undo (highlighted while the tool in use is among them).

#include <optional>
#include <utility>
#include <vector>

#include <QFrame>

#include "Core/Drawings/DrawingKind.h"

class QMenu;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;

namespace vc::app::chart {

class FootprintChartControl;

class DrawingToolbar final : public QFrame {
    Q_OBJECT
public:
    explicit DrawingToolbar(QWidget* parent = nullptr);

    void Highlight(std::optional<core::drawings::DrawingKind> kind);
    void HighlightVolumeProfile(bool on);
    void HighlightMeasure(bool on);

    // Connects the bar's events to the chart's tools and the chart's tool events to the bar.
    void Bind(FootprintChartControl* chart);

    std::optional<core::drawings::DrawingKind> Highlighted() const noexcept { return highlighted_; }
    const std::vector<std::pair<QPushButton*, core::drawings::DrawingKind>>& ToolButtons() const noexcept {
        return tools_;
    }
    QPushButton* ToolButton(core::drawings::DrawingKind kind) const;
    QPushButton* VolumeProfileButton() const noexcept { return volumeProfile_; }
    QPushButton* MeasureButton() const noexcept { return measure_; }
    QPushButton* UndoButton() const noexcept { return undo_; }
    // Shown only while some tools do not fit; its menu lists them.
    QPushButton* MoreButton() const noexcept { return more_; }
    QMenu* MoreMenu() const noexcept { return moreMenu_; }
    // Whether a button shows the highlighted background.
    static bool IsHighlighted(const QPushButton* button);

Q_SIGNALS:
    void ToolSelected(std::optional<vc::core::drawings::DrawingKind> kind);
    void UndoRequested();
    void VolumeProfileSelected(bool on);
    void MeasureSelected(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void Paint(QPushButton* button, bool highlighted);
    // The buttons of the column that may move to the menu, top first.
    std::vector<QPushButton*> Movable() const;
    void Arrange();
    void FillMoreMenu();
    void PaintMore();

    std::vector<std::pair<QPushButton*, core::drawings::DrawingKind>> tools_;
    QPushButton* volumeProfile_ = nullptr;
    QPushButton* measure_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* more_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    int shown_ = 1 << 10;  // how many of Movable() stand in the column
    std::optional<core::drawings::DrawingKind> highlighted_;
    bool volumeProfileOn_ = false;
    bool measureOn_ = false;
};

}  // namespace vc::app::chart
