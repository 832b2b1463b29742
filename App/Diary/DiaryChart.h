#pragma once
// The diary's small charts: the plot area (64 px of amount labels on the left, 12 px empty on the
// right and on top, 24 px of labels at the bottom), the value axis that always holds 0, its grid
// with amount labels, and their texts. Subclasses paint their data over it. UI thread only; the
// owner replaces the data whole and the chart repaints.

#include <functional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

namespace vc::app::diary {

class DiaryChart : public QWidget {
public:
    static constexpr double LeftInset = 64;
    static constexpr double RightInset = 12;
    static constexpr double TopInset = 12;
    static constexpr double BottomInset = 24;

    // A text as the charts draw it: left to right, in the default typeface.
    struct Label {
        QString Text;
        QColor Colour;
        QFont Font;
    };

    static Label MakeLabel(const QString& text, const QColor& colour, double size);
    // Vertically centred on y; horizontally starting at x, centred on x or ending at x (centred
    // wins when both flags are set).
    static void DrawText(QPainter& painter, const QString& text, const QColor& colour, bool centred,
                         bool rightAligned, double x, double y, double size);

    // (low, high) of the value axis: 0 always inside, 8 % added on the sides that hold values.
    static std::pair<double, double> RangeOf(const std::vector<double>& values);

    // The text "Sin trades en este periodo", centred.
    void DrawEmpty(QPainter& painter) const;
    // Lines and amount labels at low, 0 and high (each once).
    void DrawGrid(QPainter& painter, const std::function<double(double)>& yOf, double low, double high) const;

    double PlotHeight() const { return height() - TopInset - BottomInset; }
    double YOf(double value, double low, double high) const {
        return (high - value) / (high - low) * PlotHeight() + TopInset;
    }

protected:
    explicit DiaryChart(int height, QWidget* parent);
};

}  // namespace vc::app::diary
