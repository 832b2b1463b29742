#pragma once
// The strip a replaying chart window shows: play/pause, stop (back to the start), step to the end
// of the current candle, the speed, and the replay's moment and end in Madrid time. It holds no
// replay logic: it drives the window's replay driver and reads its state every 200 ms while shown.
// UI thread.

#include <functional>
#include <memory>

#include <QFrame>
#include <QTimer>

#include "Core/Market/Timeframe.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vc::app::feeds {
class ReplayFeedDriver;
}

namespace vc::app::replay {

class ReplayBar final : public QFrame {
public:
    static constexpr int RefreshMs = 200;

    // currentTimeframe: read at every "Siguiente vela"; stop: the window's rewind.
    ReplayBar(std::shared_ptr<feeds::ReplayFeedDriver> driver,
              std::function<core::market::Timeframe()> currentTimeframe, std::function<void()> stop,
              QWidget* parent = nullptr);

    // The play button's caption and the position text from the driver's state.
    void Refresh();

    QPushButton* PlayButton() const noexcept { return play_; }
    QPushButton* StopButton() const noexcept { return stop_; }
    QPushButton* StepButton() const noexcept { return step_; }
    QComboBox* SpeedList() const noexcept { return speed_; }
    QLabel* PositionText() const noexcept { return position_; }
    bool TimerActive() const noexcept { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<feeds::ReplayFeedDriver> driver_;
    std::function<core::market::Timeframe()> currentTimeframe_;
    std::function<void()> stopAction_;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* step_ = nullptr;
    QComboBox* speed_ = nullptr;
    QLabel* position_ = nullptr;
    QTimer timer_;
};

}  // namespace vc::app::replay
