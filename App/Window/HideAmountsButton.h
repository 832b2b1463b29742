#pragma once
// The button beside the menu that hides or shows every money amount of the program: an eye,
// struck through and orange while amounts are hidden. It follows the process-wide switch, so the
// buttons of all windows change together, and tells its window to redraw its amounts.

#include <functional>

#include <QPushButton>

#include <boost/signals2/connection.hpp>

namespace vc::app {

class HideAmountsButton final : public QPushButton {
    Q_OBJECT
public:
    static constexpr const char* ShownStroke = "#8b95a5";
    static constexpr const char* HiddenStroke = "#ffb74d";

    // `onChanged` runs on every change of the switch (the window's RefreshAmounts).
    explicit HideAmountsButton(std::function<void()> onChanged, QWidget* parent = nullptr);
    ~HideAmountsButton() override;

    // The stroke the eye is drawn with now.
    QColor Stroke() const;
    // Stops following the switch (the window has closed).
    void Detach();

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void ShowState();

    std::function<void()> onChanged_;
    boost::signals2::scoped_connection changed_;
};

}  // namespace vc::app
