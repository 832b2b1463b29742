#pragma once
// The bar between two stacked sections that the user drags up or down: a left-button press
// starts a drag (the start callback), every move reports the vertical distance since the press.

#include <functional>

#include <QFrame>

namespace vc::app::panel {

class SectionDivider final : public QFrame {
public:
    static constexpr int DefaultHeight = 5;

    SectionDivider(std::function<void()> onStart, std::function<void(double)> onDrag, int height = DefaultHeight,
                   QWidget* parent = nullptr);

    bool Dragging() const noexcept { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The pointer's y in the divider's parent.
    double PositionY(const QMouseEvent* event) const;

    std::function<void()> onStart_;
    std::function<void(double)> onDrag_;
    bool dragging_ = false;
    double startY_ = 0;
};

}  // namespace vc::app::panel
