#pragma once
// One row of a left-panel table: cells side by side in columns defined by a column list
// text ("*" takes the remaining space, "Auto" sizes to the widest cell of the column, a number is
// pixels), as in "*,Auto,Auto". A column's width can be pinned in pixels later (the user's width,
// or the width aligned across all rows of a list). Column grips sit on top of the cells, at the
// right edge of their column. Every row of the grid is as high as its tallest cell.

#include <string_view>
#include <vector>

#include <QWidget>

namespace vc::app::panel {

class ColumnGrid final : public QWidget {
    Q_OBJECT
public:
    enum class Sizing { Star, Auto, Pixels };
    struct Column {
        Sizing Kind = Sizing::Star;
        double Value = 1;  // star weight or pixels
    };

    // An unreadable entry counts as "*".
    explicit ColumnGrid(std::string_view text, QWidget* parent = nullptr);

    static std::vector<Column> ParseColumns(std::string_view text);

    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    const Column& ColumnAt(int column) const { return columns_.at(static_cast<std::size_t>(column)); }
    void SetColumnPixels(int column, double width);
    // The width the column has in the current layout.
    int ActualWidth(int column) const;
    // The left edge of the column in the current layout.
    int ColumnLeft(int column) const;

    // The cell joins the column (re-parented to the grid).
    void AddCell(QWidget* cell, int column);
    // A widget laid over the right edge of the column (a resize grip), `width` wide.
    void AddEdgeWidget(QWidget* widget, int column, int width);
    // The cells of a column, in the order they were added (edge widgets excluded).
    std::vector<QWidget*> CellsIn(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QWidget* Widget;
        int Column;
        int EdgeWidth;  // 0 for a cell
    };
    std::vector<int> Widths(int total) const;
    int NaturalWidth(int column) const;
    int RowHeight(const std::vector<int>& widths) const;
    void Arrange();

    std::vector<Column> columns_;
    std::vector<Placed> placed_;
};

}  // namespace vc::app::panel
