#pragma once
// A toolbar row of two groups: the lead at the left and the tail filling the rest. When the row is
// narrower than both groups need side by side, the tail moves to a second line under the lead, so
// that no caption or control is cut.

#include <QWidget>

class QBoxLayout;

namespace vc::app::chart {

class ToolbarRow final : public QWidget {
public:
    static constexpr int LineGap = 2;

    ToolbarRow(QWidget* lead, QWidget* tail, const QMargins& margins, int spacing, QWidget* parent = nullptr);

    bool Wrapped() const noexcept { return wrapped_; }
    // The width both groups need on one line: the lead at its natural width, the tail at its least.
    int OneLineWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit(int width);

    QBoxLayout* layout_;
    QWidget* lead_;
    QWidget* tail_;
    int spacing_;
    bool wrapped_ = false;
};

}  // namespace vc::app::chart
