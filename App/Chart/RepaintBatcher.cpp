/*
 * Collects charts that ask for a repaint in one shared list and repaints them together on a timer
 * tick. Request fills the list and starts the timer; Tick empties it and stops the timer, or
 * leaves both alone after a recent pan. The list holds plain pointers, so a chart has to be
 * forgotten before it is destroyed.
 */
#include "App/Chart/RepaintBatcher.h"

#include <algorithm>
#include <vector>

#include <QTimer>

#include "App/Chart/FootprintChartControl.h"

namespace vc::app::chart {

namespace {

struct State {
    std::vector<FootprintChartControl*> pending;  // each chart once, in request order
    QTimer* timer = nullptr;
    // The minimum time point stands for no pan so far.
    RepaintBatcher::Clock::time_point lastPan = RepaintBatcher::Clock::time_point::min();
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

void RepaintBatcher::Request(FootprintChartControl* control) {
    State& s = TheState();
    if (std::find(s.pending.begin(), s.pending.end(), control) == s.pending.end()) s.pending.push_back(control);
    if (!s.timer) {
        s.timer = new QTimer();
        s.timer->setInterval(Interval);
        QObject::connect(s.timer, &QTimer::timeout, [] { Tick(); });
    }
    if (!s.timer->isActive()) s.timer->start();
}

void RepaintBatcher::NotePan(Clock::time_point when) { TheState().lastPan = when; }

bool RepaintBatcher::UserPannedRecently(Clock::time_point now) {
    const auto last = TheState().lastPan;
    // The minimum is tested first because subtracting it would overflow. After a pan at 1000 ms,
    // 1299 still counts as recent and 1300 does not.
    return last != Clock::time_point::min() && now - last < PanWindow;
}

int RepaintBatcher::Tick(Clock::time_point now) {
    State& s = TheState();
    // The timer keeps running and the list stays whole, so the next tick tries again.
    if (UserPannedRecently(now)) return 0;
    if (s.timer) s.timer->stop();
    // The list is emptied before repainting, so a Request made during the loop enters a fresh list
    // and restarts the timer.
    const std::vector<FootprintChartControl*> controls = std::move(s.pending);
    s.pending.clear();
    int repainted = 0;
    for (FootprintChartControl* control : controls) {
        if (!control->parentWidget()) continue;  // not in a window: dropped
        control->RequestRepaint(Reason);
        ++repainted;
    }
    return repainted;
}

bool RepaintBatcher::Pending(const FootprintChartControl* control) {
    const auto& p = TheState().pending;
    return std::find(p.begin(), p.end(), control) != p.end();
}

bool RepaintBatcher::TimerRunning() { return TheState().timer && TheState().timer->isActive(); }

void RepaintBatcher::Forget(const FootprintChartControl* control) {
    auto& p = TheState().pending;
    p.erase(std::remove(p.begin(), p.end(), control), p.end());
}

}  // namespace vc::app::chart
