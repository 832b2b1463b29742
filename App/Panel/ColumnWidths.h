#pragma once
// The column widths of one left-panel list: the widths the user dragged (kept for the panel's
// life, at least MinimumWidth) and the grids built for the list, so that a drag resizes the
// header and every row together and the automatic columns line up across all rows. A grid
// dropped by a rebuild is forgotten. UI thread only.

#include <map>
#include <optional>
#include <vector>

#include <QPointer>

class QWidget;

namespace vc::app::panel {

class ColumnGrid;

class ColumnWidths {
public:
    static constexpr double MinimumWidth = 30;

    // True while a column grip of this list is being dragged: the list's fills skip the rebuild.
    bool Dragging = false;

    void Register(ColumnGrid* grid);
    std::optional<double> UserWidth(int column) const;
    // Stores max(MinimumWidth, width) as the user's width of the column and applies it to every
    // live grid of the list that has the column.
    void Set(int column, double width);
    // The grids of the list stack's bordered children (header and rows): every automatic column
    // without a user width gets, in all of them, the widest of its cells.
    void Align(QWidget* listStack);
    // Registered grids still alive (dead ones are dropped on Set).
    int LiveGrids() const;

private:
    std::map<int, double> user_;
    std::vector<QPointer<ColumnGrid>> grids_;
};

}  // namespace vc::app::panel
