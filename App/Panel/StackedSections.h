#pragma once
// Three sections stacked top to bottom with two draggable dividers: the top one takes what is
// left (at least 120), the middle one sizes to its content within 60 … 320 and the bottom one
// within 60 … 380, until the first divider drag pins the middle and bottom heights in pixels.
// The heights are not saved. UI thread only.

#include <limits>
#include <optional>

#include <QWidget>

namespace vc::app::panel {

class SectionDivider;

class StackedSections final : public QWidget {
public:
    static constexpr int TopMinimum = 120;
    static constexpr int SectionMinimum = 60;
    static constexpr int MiddleMaximum = 320;
    static constexpr int BottomMaximum = 380;

    StackedSections(QWidget* top, QWidget* middle, QWidget* bottom, QWidget* parent = nullptr);

    // Records the rendered heights and pins the middle and bottom rows to them.
    void FreezeHeights();
    // Distance positive downwards, from the press that started the drag.
    void MoveUpperDivider(double distance);
    void MoveLowerDivider(double distance);

    SectionDivider* UpperDivider() const noexcept { return upper_; }
    SectionDivider* LowerDivider() const noexcept { return lower_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A section whose size hint changed is laid out anew.
    bool event(QEvent* event) override;

private:
    // Lays the five rows out in the current height.
    void Arrange();
    int RowHeight(const QWidget* section, const std::optional<double>& pinned, double maximum) const;

    QWidget* top_;
    QWidget* middle_;
    QWidget* bottom_;
    SectionDivider* upper_;
    SectionDivider* lower_;
    std::optional<double> middleHeight_;
    std::optional<double> bottomHeight_;
    double middleMaximum_ = MiddleMaximum;
    double bottomMaximum_ = BottomMaximum;
    double top0_ = 0, middle0_ = 0, bottom0_ = 0;
};

}  // namespace vc::app::panel
