/*
 * Lays a waiting card over the parent widget and takes it away once state_ accepts the published
 * data. Cover fills the card and opens the state, Advance turns the busy bar into a timed
 * percentage, and Hide stops the timers and closes the widget. Counts travel from CandlesPublished
 * through PostEvaluation to Evaluate, which runs on the UI thread. countsMutex_ keeps the two
 * counts consistent, while watching_ and posted_ spare the publishing thread needless posts.
 */
#include "App/Chart/LoadingShield.h"

#include <cmath>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/History/LoadProgress.h"

namespace vc::app::chart {

namespace {
// The top byte, cd, is the alpha: 205 of 255, so about a fifth of the chart's brightness shows
// through.
const QColor Veil = QColor::fromRgba(0xcd0a0e14u);
}  // namespace

LoadingShield::LoadingShield(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::WaitCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    // An overlay of its chart: the chart's cell decides the size, not the card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("shieldCard"));
    auto* stack = new QVBoxLayout(card_);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(12);
    progress_ = new QProgressBar(card_);
    // An empty range makes Qt show a busy bar; ProgressIsDeterminate tells the two modes apart by
    // the maximum.
    progress_->setRange(0, 0);
    progress_->setFixedSize(220, 4);
    progress_->setTextVisible(false);
    stack->addWidget(progress_, 0, Qt::AlignHCenter);
    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("shieldTitle"));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setStyleSheet(QStringLiteral("color: #e6edf3; font-size: 20px; background: transparent;"));
    stack->addWidget(title_);
    detail_ = new QLabel(card_);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setStyleSheet(QStringLiteral("color: #9aa4b0; font-size: 12px; background: transparent;"));
    stack->addWidget(detail_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_, 0, Qt::AlignCenter);

    safety_ = new QTimer(this);
    safety_->setSingleShot(true);
    safety_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(core::history::LoadingState::LongestCover));
    connect(safety_, &QTimer::timeout, this, [this] {
        // The state is released first because Hide clears watching_ only when nothing is covering.
        state_.Release();
        Hide();
    });
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(ProgressInterval);
    connect(progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
    // Needs the card and the layout, so it comes after both are built.
    SetVeiled(true);
    // An explicit hide keeps the shield down when its parent is shown. The base method is used so
    // that no Hidden signal goes out.
    QWidget::hide();
}

// Switches between the full veil and the banner. Softened, the mouse passes through, the card
// moves to the top with its own background, and paintEvent leaves out the dark layer.
void LoadingShield::SetVeiled(bool veiled) {
    softened_ = !veiled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !veiled);
    card_->setAttribute(Qt::WA_TransparentForMouseEvents, !veiled);
    card_->setStyleSheet(veiled ? QStringLiteral("#shieldCard { background: transparent; border-radius: 6px; }")
                                : QStringLiteral("#shieldCard { background: #f20d1117; border-radius: 6px; }"));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (layout) {
        layout->setAlignment(card_, veiled ? Qt::AlignCenter : (Qt::AlignTop | Qt::AlignHCenter));
        layout->setContentsMargins(0, veiled ? 0 : 12, 0, 0);
    }
    update();
}

void LoadingShield::Cover(const QString& title, const QString& detail, bool waitForHistory, std::int64_t historyLoads) {
    state_.Cover(title.toStdString(), detail.toStdString(),
                 waitForHistory ? std::optional<std::int64_t>(historyLoads) : std::nullopt);
    // Set before the counts are read. A publisher that stores its counts after that read sees the
    // flag and posts; one that stored them earlier is caught by the comparison below. Reading
    // first could miss a load between the two.
    watching_.store(true, std::memory_order_release);
    if (waitForHistory) {
        bool published;
        {
            std::lock_guard lock(countsMutex_);
            // With a baseline of 4, a stored count of 5 ends the wait and a count of 4 does not.
            published = lastHistoryLoads_ > historyLoads;
        }
        // The awaited load was published before the cover began: it lifts at the next turn of the UI thread.
        if (published) PostEvaluation();
    }
    SetVeiled(true);
    currentTitle_ = title;
    title_->setText(title);
    detail_->setText(detail);
    // A shield already up, softened or not, gets the new texts and its veil back, but keeps its
    // stage and the safety time already running.
    if (!isHidden()) return;
    show();
    raise();
    advancing_ = false;
    stage_ = 0;
    progress_->setRange(0, 0);
    progressTimer_->stop();
    safety_->stop();
    safety_->start();
    // Takes the keyboard focus so that keys end in keyPressEvent instead of the chart.
    setFocus(Qt::OtherFocusReason);
}

void LoadingShield::Advance(int stage) {
    // Repeating the current stage must not restart its clock, or the percentage would fall back.
    // The advancing_ test lets stage 0 start although stage_ is already 0.
    if (isHidden() || (advancing_ && stage_ == stage)) return;
    advancing_ = true;
    stage_ = stage;
    stageStart_ = std::chrono::steady_clock::now();
    progress_->setRange(0, 100);
    progressTimer_->start();
    // Shows the first value at once instead of after the first timer interval.
    ShowProgress();
}

void LoadingShield::ShowProgress() {
    ShowProgressAt(std::chrono::duration<double>(std::chrono::steady_clock::now() - stageStart_).count());
}

void LoadingShield::ShowProgressAt(double secondsInStage) {
    if (!advancing_) return;
    // Stages above 2 count as 2, the highest value passed on.
    const auto stage = static_cast<core::history::LoadStage>(std::min(stage_, 2));
    const double f = core::history::LoadProgress::Fraction(stage, secondsInStage);
    progress_->setValue(static_cast<int>(std::nearbyint(f * 100)));
    // Built from the plain title each time, so percentages do not pile up. A fraction of 0.426
    // puts 43 on the bar and in the title.
    title_->setText(currentTitle_ + QStringLiteral(" %1 %").arg(static_cast<long long>(std::nearbyint(f * 100))));
}

// Emits Hidden although the banner stays visible, because the chart takes mouse input again. The
// timers and the state run on, and a later Hide emits the signal a second time.
void LoadingShield::Soften() {
    if (isHidden()) return;
    SetVeiled(false);
    Q_EMIT Hidden();
}

void LoadingShield::Hide() {
    safety_->stop();
    progressTimer_->stop();
    advancing_ = false;
    stage_ = 0;
    // If the state still covers, publishing keeps posting evaluations even though the widget is
    // gone.
    if (!state_.IsCovering()) watching_.store(false, std::memory_order_release);
    // Tested so that hiding a hidden shield emits nothing.
    if (!isHidden()) {
        QWidget::hide();
        Q_EMIT Hidden();
    }
}

void LoadingShield::Release() {
    state_.Release();
    Hide();
}

void LoadingShield::CandlesPublished(int candleCount, std::int64_t historyLoads) {
    // Kept while nothing is covered too: a cover that waits for a history load newer than a given
    // count may begin after that load was published.
    {
        std::lock_guard lock(countsMutex_);
        lastCandles_ = candleCount;
        lastHistoryLoads_ = historyLoads;
    }
    // Read after the counts are stored; Cover works in the opposite order, and together they leave
    // no gap.
    if (!watching_.load(std::memory_order_acquire)) return;
    PostEvaluation();
}

void LoadingShield::PostEvaluation() {
    // A true result means an evaluation is already queued and will read the newest counts, so a
    // burst of snapshots costs one post.
    if (posted_.exchange(true, std::memory_order_acq_rel)) return;
    // Queued even from the UI thread, so a Cover that posts finishes its own setup before it can
    // be lifted.
    QMetaObject::invokeMethod(this, [this] { Evaluate(); }, Qt::QueuedConnection);
}

void LoadingShield::Evaluate() {
    // Cleared before the counts are read: a snapshot arriving after the read then posts again.
    // Cleared afterwards, its counts could go unevaluated.
    posted_.store(false, std::memory_order_release);
    int candles;
    std::int64_t historyLoads;
    {
        std::lock_guard lock(countsMutex_);
        candles = lastCandles_;
        historyLoads = lastHistoryLoads_;
    }
    if (state_.DataArrived(candles, historyLoads)) Hide();
}

QString LoadingShield::TitleText() const { return title_->text(); }
QString LoadingShield::DetailText() const { return detail_->text(); }
int LoadingShield::ProgressValue() const { return progress_->value(); }
bool LoadingShield::ProgressIsDeterminate() const { return progress_->maximum() > 0; }

// An accepted event does not travel on to the parent, which keeps clicks, wheel turns and keys
// from the chart below.
void LoadingShield::mousePressEvent(QMouseEvent* event) { event->accept(); }
void LoadingShield::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void LoadingShield::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void LoadingShield::wheelEvent(QWheelEvent* event) { event->accept(); }
void LoadingShield::keyPressEvent(QKeyEvent* event) { event->accept(); }

void LoadingShield::paintEvent(QPaintEvent*) {
    if (softened_) return;
    QPainter painter(this);
    painter.fillRect(rect(), Veil);
}

}  // namespace vc::app::chart
