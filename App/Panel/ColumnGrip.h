#pragma once
// The drag handle at the right edge of one header column: dragging it sets the column's width in
// every grid of the list (never below the registry's minimum) and marks the list as dragging, so
// that its fills do not rebuild it meanwhile.

#include <QWidget>

namespace vc::app::panel {

class ColumnGrid;
class ColumnWidths;

class ColumnGrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 7;

    ColumnGrip(ColumnGrid* grid, int column, ColumnWidths& widths);

    int Column() const noexcept { return column_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double GridX(const QMouseEvent* event) const;

    ColumnGrid* grid_;
    int column_;
    ColumnWidths& widths_;
    bool dragging_ = false;
    double startX_ = 0;
    double startWidth_ = 0;
};

}  // namespace vc::app::panel
