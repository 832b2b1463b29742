#pragma once
// The chain grid of the option chain window: calls on the left, strikes in the middle, puts on the
// right, one row per shown strike, drawn from one published state. Thirteen columns share the width
// (the strike column 1.2 times the others); rows take the height of their text. A cell's column index
// j (0 delta, 1 implied volatility, 2 open interest, 3 volume, 4 bid, 5 ask) sits at column j for the
// call and 12 − j for the put. The pointer's option cell is kept in a hover record owned by the
// window, so a grid rebuilt under the pointer keeps the highlight; a press on an option cell is
// handed to the window (bid −1, any other column +1). Painted, not built of child widgets, so that
// a rebuild twice a second stays cheap.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "App/Chains/OptionChainState.h"
#include "Core/Options/ChainQuoteView.h"

namespace vc::app::chains {

class OptionChainGrid : public QWidget {
public:
    static constexpr int Columns = 13;
    static constexpr int StrikeColumn = 6;
    static constexpr int TitleRows = 2;

    // The option cell under the pointer.
    struct Hover {
        bool Active = false;
        double Strike = 0;
        int Column = 0;  // j, 0 … 5
        bool IsCall = false;

        bool Matches(double strike, int column, bool isCall) const noexcept {
            return Active && Strike == strike && Column == column && IsCall == isCall;
        }
    };

    using SelectedCheck = std::function<bool(bool isCall, int column, double strike)>;
    using PressHandler = std::function<void(bool isCall, int side, double strike)>;

    OptionChainGrid(const OptionChainState& state, Hover& hover, SelectedCheck selected, PressHandler pressed,
                    QWidget* parent = nullptr);

    // The six texts of one side ("–" for a missing value or view), current culture.
    static std::array<QString, 6> Cells(const std::optional<core::options::ChainQuoteView>& view);
    // Column titles by j: "Δ", "IV", "OI", "Vol", "Bid", "Ask".
    static QString Title(int column);
    static QColor TitleBrush(int column);
    static QColor ValueBrush(const QString& text, int column);

    int RowCount() const noexcept { return TitleRows + static_cast<int>(rows_.size()); }
    // A cell's rectangle (grid row, column 0 … 12), in the widget's pixels.
    QRectF CellRect(int row, int column) const;
    // The text shown in a cell, for tests.
    QString CellText(int row, int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct OptionCellHit {
        int row = -1;  // index in rows_
        int column = 0;  // j
        bool isCall = false;
    };
    struct RowTexts {
        double strike = 0;
        QString strikeText;
        std::array<QString, 6> call;
        std::array<QString, 6> put;
    };

    double ColumnLeft(int column) const;
    double RowTop(int row) const;
    double RowHeight(int row) const;
    std::optional<OptionCellHit> HitOption(const QPointF& point) const;
    void SetHover(const std::optional<OptionCellHit>& hit);

    Hover& hover_;
    SelectedCheck selected_;
    PressHandler pressed_;
    QString symbol_;
    std::optional<double> price_;
    std::optional<double> atTheMoney_;
    std::vector<RowTexts> rows_;
    double titleHeight_ = 0, headerHeight_ = 0, rowHeight_ = 0;
};

}  // namespace vc::app::chains
