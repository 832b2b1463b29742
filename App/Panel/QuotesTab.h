#pragma once
// The watchlist table of the left panel: one row per watchlist instrument with its symbol
// coloured by market state, the day's line, the price and the change, rebuilt from the quotes
// service's published snapshot on every Changed. A click on a row's day line opens the day chart,
// a click elsewhere asks for the symbol (SymbolRequested), a drag reorders the watchlist. Rows are
// reused between refreshes so that a press keeps its row. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include <boost/signals2/connection.hpp>

class QLabel;
class QVBoxLayout;

namespace vc::core::quotes {
struct QuotesSnapshot;
}
namespace vc::ibkr {
class QuotesService;
}

namespace vc::app::panel {

class QuotesRow;

class QuotesTab final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* UpColour = "#3fb950";
    static constexpr const char* DownColour = "#f85149";
    static constexpr const char* FlatColour = "#7d8590";
    static constexpr const char* OddRowBackground = "#1c2331";
    static constexpr const char* RowLine = "#22ffffff";
    static constexpr const char* DropTarget = "#58a6ff";
    static constexpr const char* OpenSymbol = "#4c9aff";
    static constexpr const char* ClosedSymbol = "#6b7380";
    static constexpr const char* StatusColour = "#808080";
    static constexpr const char* RowHint =
        "Pulsa la línea del día para verla en grande · el resto de la fila lo abre en el gráfico · arrastra para "
        "reordenar";

    explicit QuotesTab(ibkr::QuotesService& service, QWidget* parent = nullptr);
    ~QuotesTab() override;

    // Shows the service's published snapshot.
    void Refresh();
    // Shows a snapshot: the rows of its watchlist, then its status.
    void Show(std::shared_ptr<const core::quotes::QuotesSnapshot> snapshot);

    int RowCount() const noexcept { return shown_; }
    QuotesRow* Row(int index) const;
    QWidget* RowsPanel() const noexcept { return rows_; }
    QLabel* Status() const noexcept { return status_; }
    QWidget* Header() const noexcept { return header_; }

Q_SIGNALS:
    void SymbolRequested(const QString& symbol);

private:
    friend class QuotesRow;
    void Pressed(int row, double y);
    void Moved(int row, double y);
    void Released(int row, double x, double y);
    void MarkDropTarget(double y);
    std::vector<double> RowBottoms() const;

    ibkr::QuotesService& service_;
    std::shared_ptr<const core::quotes::QuotesSnapshot> snapshot_;
    QWidget* header_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<QuotesRow*> rowPool_;
    int shown_ = 0;
    int pressed_ = -1;
    double pressY_ = 0;
    bool dragging_ = false;
    boost::signals2::scoped_connection changed_;
};

// One row of the quotes tab: its bordered box, its cells and its day line.
class QuotesRow final : public QWidget {
public:
    QuotesRow(QuotesTab& tab, int index);

    QLabel* SymbolCell() const noexcept { return symbol_; }
    QLabel* PriceCell() const noexcept { return price_; }
    QLabel* ChangeCell() const noexcept { return change_; }
    class Sparkline* DayLine() const noexcept { return line_; }
    // The day line's left and right edges with their margins, in row coordinates.
    std::pair<double, double> DayLineSpan() const;
    // The bottom border: 1 in the row line colour, or 2 in the drop-target colour at the top or bottom.
    enum class Edge { Normal, DropBelow, DropAbove };
    Edge Border() const noexcept { return edge_; }
    bool Odd() const noexcept { return index_ % 2 == 1; }

    void SetEdge(Edge edge);
    void SetDragged(bool dragged);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class QuotesTab;
    QuotesTab& tab_;
    int index_;
    QWidget* grid_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* price_ = nullptr;
    QLabel* change_ = nullptr;
    class Sparkline* line_ = nullptr;
    QWidget* lineBox_ = nullptr;
    Edge edge_ = Edge::Normal;
    QColor symbolColour_;
    QColor changeColour_;
};

}  // namespace vc::app::panel
