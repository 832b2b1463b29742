#pragma once
// The "Auto" button of a side pane: on while the pane follows the main chart's timeframe. A click
// asks for the opposite state (Toggled); the window answers with Show. UI thread.

#include <QPushButton>

namespace vc::app::chart {

class AutoFollowButton final : public QPushButton {
    Q_OBJECT
public:
    explicit AutoFollowButton(QWidget* parent = nullptr);

    void Show(bool on);
    bool IsOn() const noexcept { return on_; }

Q_SIGNALS:
    void Toggled(bool requested);

private:
    bool on_ = true;
};

}  // namespace vc::app::chart
