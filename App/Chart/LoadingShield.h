#pragma once
// The veil over a chart while its data loads: a dark layer that swallows clicks and keys, with a
// progress bar, a title with the percentage and a detail line. It lifts when the chart's engine
// publishes data (or a newer history load), at the latest after LongestCover, and can soften into
// a banner at the top that lets the chart take input.
//
// The cover's state is only ever touched on the UI thread: CandlesPublished, called on the
// engine's thread, stores the latest counts and, while a cover is up, posts (at most one pending
// post) their evaluation to the UI thread, so that a cover that begins while a hide is on its way
// is never lifted by it. A cover that waits for a history load the counts already show past its
// baseline posts that evaluation itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include <QString>
#include <QWidget>

#include "Core/History/LoadingState.h"

class QLabel;
class QProgressBar;
class QTimer;
class QFrame;

namespace vc::app::chart {

class LoadingShield final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ProgressInterval{150};

    explicit LoadingShield(QWidget* parent = nullptr);

    // UI thread.
    void Cover(const QString& title, const QString& detail, bool waitForHistory, std::int64_t historyLoads);
    void Advance(int stage);
    void Soften();
    void Hide();
    // Release the state and hide (the window's release of every chart).
    void Release();

    // Any thread (the engine's, with every published snapshot).
    void CandlesPublished(int candleCount, std::int64_t historyLoads);

    const core::history::LoadingState& State() const noexcept { return state_; }
    bool IsSoftened() const noexcept { return softened_; }
    bool IsAdvancing() const noexcept { return advancing_; }
    int Stage() const noexcept { return stage_; }
    QString TitleText() const;
    QString DetailText() const;
    int ProgressValue() const;
    bool ProgressIsDeterminate() const;
    // Progress as shown at the given seconds into the current stage (the timer's work).
    void ShowProgressAt(double secondsInStage);

Q_SIGNALS:
    void Hidden();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Evaluate();
    void PostEvaluation();
    void ShowProgress();
    void SetVeiled(bool veiled);

    core::history::LoadingState state_;
    QFrame* card_;
    QLabel* title_;
    QLabel* detail_;
    QProgressBar* progress_;
    QTimer* safety_;
    QTimer* progressTimer_;
    QString currentTitle_;
    bool advancing_ = false;
    bool softened_ = false;
    int stage_ = 0;
    std::chrono::steady_clock::time_point stageStart_{};

    std::atomic<bool> watching_{false};
    std::atomic<bool> posted_{false};
    // The counts of the latest snapshot, read and written together.
    std::mutex countsMutex_;
    int lastCandles_ = 0;
    std::int64_t lastHistoryLoads_ = 0;
};

}  // namespace vc::app::chart
