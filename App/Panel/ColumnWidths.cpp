/*
 * Keeps the grids of one list at matching column widths. Set records a dragged width and pushes it
 * to the registered grids, while Align works on the grids found in the list's layout and evens out
 * the automatic columns the user has not touched. Grids are held through QPointer, so one
 * destroyed elsewhere turns null instead of dangling.
 */
#include "App/Panel/ColumnWidths.h"

#include <algorithm>

#include <QLayout>

#include "App/Panel/ColumnGrid.h"
#include "App/Panel/PanelBox.h"

namespace vc::app::panel {

// Only remembers the grid; widths already dragged are not applied here but can be read through
// UserWidth.
void ColumnWidths::Register(ColumnGrid* grid) { grids_.emplace_back(grid); }

std::optional<double> ColumnWidths::UserWidth(int column) const {
    const auto it = user_.find(column);
    if (it == user_.end()) return std::nullopt;
    return it->second;
}

void ColumnWidths::Set(int column, double width) {
    const double stored = std::max(MinimumWidth, width);
    user_[column] = stored;
    // Dead grids go first, so the loop below can use each pointer without a null check.
    std::erase_if(grids_, [](const QPointer<ColumnGrid>& g) { return g.isNull(); });
    for (const auto& grid : grids_)
        if (grid->ColumnCount() > column) grid->SetColumnPixels(column, stored);
}

int ColumnWidths::LiveGrids() const {
    return static_cast<int>(std::count_if(grids_.begin(), grids_.end(), [](const auto& g) { return !g.isNull(); }));
}

void ColumnWidths::Align(QWidget* listStack) {
    std::vector<ColumnGrid*> grids;
    if (QLayout* layout = listStack ? listStack->layout() : nullptr) {
        for (int i = 0; i < layout->count(); ++i) {
            auto* box = qobject_cast<QWidget*>(layout->itemAt(i)->widget());
            auto* bordered = dynamic_cast<PanelBox*>(box);
            if (!bordered) continue;
            if (auto* grid = dynamic_cast<ColumnGrid*>(bordered->Child())) grids.push_back(grid);
        }
    }
    if (grids.empty()) return;
    // The first grid decides which columns are automatic. Pinning turns them into pixel columns,
    // so a second call on the same grids leaves them as they are. Cells of 52, 64 and 40 pixels
    // give 64 in each grid.
    for (int c = 0; c < grids.front()->ColumnCount(); ++c) {
        if (user_.contains(c) || grids.front()->ColumnAt(c).Kind != ColumnGrid::Sizing::Auto) continue;
        int widest = 0;
        for (ColumnGrid* grid : grids)
            for (QWidget* cell : grid->CellsIn(c)) widest = std::max(widest, cell->sizeHint().width());
        for (ColumnGrid* grid : grids)
            if (grid->ColumnCount() > c) grid->SetColumnPixels(c, widest);
    }
}

}  // namespace vc::app::panel
