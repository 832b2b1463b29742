#pragma once
// The borderless card shown while the program starts: a drawn logo mark, the product name, a
// tagline, the version and an animated loading bar. The start-up sequence runs on the UI thread,
// so it calls Tick between its long steps to keep the card painting. UI thread only.

#include <array>
#include <functional>

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

namespace vc::app::splash {

class SplashWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 560;
    static constexpr int Height = 300;

    // The card: everything is drawn again on each 33 ms tick while it is shown.
    class SplashCard final : public QWidget {
    public:
        static constexpr int Squares = 16;
        static constexpr int FrameMs = 33;

        // Seconds since the card was made, unless a clock is given.
        explicit SplashCard(std::function<double()> elapsedSeconds = nullptr, QWidget* parent = nullptr);

        // The card at `seconds` of its animation, in card coordinates.
        void Render(QPainter& painter, double seconds, const QString& version) const;
        // The colour of each square of the loading bar at `seconds`.
        static std::array<QColor, Squares> LoadingBar(double seconds);
        static void DrawLogoMark(QPainter& painter, double x, double y, double w, double h);

        bool Animating() const;

        // A line under the loading bar (what the start is doing and how far); none when empty.
        void SetStatus(const QString& text);
        const QString& Status() const noexcept { return status_; }

    protected:
        void paintEvent(QPaintEvent* event) override;
        void showEvent(QShowEvent* event) override;
        void hideEvent(QHideEvent* event) override;

    private:
        QFont Typeface(bool bold, double pixelSize) const;

        std::function<double()> elapsed_;
        QString status_;
        QElapsedTimer watch_;
        QTimer* timer_ = nullptr;
    };

    SplashWindow();

    // Repaints the card and runs the events queued so far, then returns.
    void Tick();
    void SetStatus(const QString& text) { card_->SetStatus(text); }

    SplashCard* Card() const noexcept { return card_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SplashCard* card_ = nullptr;
    bool logged_ = false;
};

}  // namespace vc::app::splash
