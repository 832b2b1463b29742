/*
 * A strip of buttons, a speed box and a clock label that steers one ReplayFeedDriver and mirrors
 * its state. Clicks call the driver directly, except for the candle step, which runs on the shared
 * worker pool. The way back is polled: a timer calls Refresh, which reads the driver and rewrites
 * the caption, the enabled states and the Madrid time, so the effect of a click appears at the
 * next tick. The timer is started by the show event and stopped by the hide event.
 */
#include "App/Replay/ReplayBar.h"

#include <algorithm>
#include <iterator>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "App/Widgets/ButtonIcons.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "Core/AutoStrategies/MadridSession.h"
#include "Core/Common/SpanishDates.h"
#include "Core/Common/WorkerPool.h"

namespace vc::app::replay {

namespace {

using feeds::ReplayFeedDriver;

constexpr const char* PlayIcon = "M5,3 L12.5,8 L5,13 Z";
constexpr const char* PauseIcon = "M5.5,3 V13 M10.5,3 V13";
constexpr const char* StopIcon = "M4,4 H12 V12 H4 Z";
constexpr const char* StepIcon = "M4,3.5 L10,8 L4,12.5 Z M12,3.5 V12.5";

// "lun 03 mar 2025  10:02:10" or, without the year and seconds, "lun 03 mar 10:02".
std::string MadridText(ReplayFeedDriver::TimePoint instant, bool full) {
    using namespace std::chrono;
    const auto local = core::autostrategies::MadridSession::MadridTime(instant);
    // Cut to whole days in local time, so the date is Madrid's: 23:30 UTC on 2 March is 00:30 on 3
    // March there.
    const auto day = floor<days>(local);
    // The local day count is relabelled as sys_days only to reach the calendar types; no second
    // zone conversion takes place.
    const year_month_day date{sys_days(day.time_since_epoch())};
    const hh_mm_ss time{floor<seconds>(local - day)};
    const auto weekday = core::common::SpanishDates::WeekdayAbbreviation(std::chrono::weekday{sys_days(day.time_since_epoch())});
    const auto month = core::common::SpanishDates::MonthAbbreviation(date.month());
    if (full)
        return fmt::format("{} {:02} {} {:04}  {:02}:{:02}:{:02}", weekday, static_cast<unsigned>(date.day()), month,
                           static_cast<int>(date.year()), time.hours().count(), time.minutes().count(),
                           time.seconds().count());
    return fmt::format("{} {:02} {} {:02}:{:02}", weekday, static_cast<unsigned>(date.day()), month,
                       time.hours().count(), time.minutes().count());
}

QPushButton* Button(const QString& text, const char* icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    ButtonIcons::WithIcon(button, QString::fromLatin1(icon));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; }"));
    return button;
}

}  // namespace

ReplayBar::ReplayBar(std::shared_ptr<ReplayFeedDriver> driver, std::function<core::market::Timeframe()> currentTimeframe,
                     std::function<void()> stop, QWidget* parent)
    : QFrame(parent), driver_(std::move(driver)), currentTimeframe_(std::move(currentTimeframe)),
      stopAction_(std::move(stop)) {
    setObjectName(QStringLiteral("ReplayBar"));
    setStyleSheet(QStringLiteral("#ReplayBar { background: #1b2330; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("REPLAY"), this);
    title->setStyleSheet(QStringLiteral("color: #f0b429; font-weight: 700;"));
    row->addWidget(title, 0, Qt::AlignVCenter);

    // Created with its longest caption so that sizeHint measures that one; the Refresh at the end
    // of the constructor puts in the caption that applies.
    play_ = Button(QStringLiteral("Fin del replay"), PlayIcon, this);
    // Wide enough for its longest caption, so that the bar does not move when it changes.
    play_->setMinimumWidth(std::max(110, play_->sizeHint().width()));
    row->addWidget(play_);
    stop_ = Button(QStringLiteral("Stop"), StopIcon, this);
    row->addWidget(stop_);
    step_ = Button(QStringLiteral("Siguiente vela"), StepIcon, this);
    row->addWidget(step_);

    row->addWidget(new QLabel(QStringLiteral("Velocidad"), this), 0, Qt::AlignVCenter);
    speed_ = new QComboBox(this);
    speed_->setMinimumWidth(100);
    // The items follow the order of Speeds, because the handler below uses the box's index as an
    // index into that array.
    for (double factor : ReplayFeedDriver::Speeds)
        speed_->addItem(QString::fromStdString(ReplayFeedDriver::SpeedLabel(factor)));
    // Done before the signal is connected, so building the bar does not call SetSpeed on the
    // driver.
    speed_->setCurrentIndex(0);
    row->addWidget(speed_);

    position_ = new QLabel(this);
    QFont font(QStringLiteral("Segoe UI"));
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Inter"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    font.setPixelSize(13);
    position_->setFont(font);
    row->addWidget(position_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    connect(play_, &QPushButton::clicked, this, [this] {
        // Asks the driver and not the caption, which can be one refresh interval old.
        if (driver_->IsPlaying()) driver_->Pause();
        else driver_->Play();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (stopAction_) stopAction_();
    });
    connect(step_, &QPushButton::clicked, this, [this] {
        // Read here on the UI thread, before posting. The posted task captures the timeframe and
        // its own share of the driver but not `this`, so a step still queued or running can
        // outlive the bar.
        const core::market::Timeframe timeframe = currentTimeframe_();
        // A step over many ticks must not hold the window; the driver serialises its operations.
        boost::asio::post(core::common::WorkerPool::Shared(),
                          [driver = driver_, timeframe] { driver->StepCandle(timeframe); });
    });
    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports −1 when nothing is selected, which must not reach the array.
        if (index >= 0 && index < static_cast<int>(std::size(ReplayFeedDriver::Speeds)))
            driver_->SetSpeed(ReplayFeedDriver::Speeds[index]);
    });
    timer_.setInterval(RefreshMs);
    connect(&timer_, &QTimer::timeout, this, &ReplayBar::Refresh);
    // Sets the captions and the time once now, since the timer's first tick comes only after the
    // bar is shown.
    Refresh();
}

void ReplayBar::Refresh() {
    // Read once, so that the caption and both enabled states below agree even if the replay ends
    // during this call. Stop is left enabled after the end.
    const bool ended = driver_->Ended();
    if (driver_->IsPlaying())
        ButtonIcons::SetText(play_, QStringLiteral("Pausar"), QString::fromLatin1(PauseIcon));
    else
        ButtonIcons::SetText(play_, ended ? QStringLiteral("Fin del replay") : QStringLiteral("Reproducir"),
                             QString::fromLatin1(PlayIcon));
    play_->setEnabled(!ended);
    step_->setEnabled(!ended);
    std::string text = MadridText(driver_->Position(), true) + "  (Madrid)";
    // A replay without an end has no "hasta".
    const auto to = driver_->To();
    if (to.time_since_epoch().count() != ReplayFeedDriver::NoEnd) text += "   ·   hasta " + MadridText(to, false);
    position_->setText(QString::fromStdString(text));
}

void ReplayBar::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The first tick comes after a full RefreshMs, so a bar shown again keeps its old text until
    // then.
    timer_.start();
}

void ReplayBar::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    timer_.stop();
}

}  // namespace vc::app::replay
