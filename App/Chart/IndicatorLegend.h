#pragma once
// The translucent box over a chart's top-left corner: the chart's active indicators, one row each
// with buttons to show or hide, configure and remove an instance, a header that collapses the
// rows, an add button listing the catalogue, and the cross-trading and automatic-zoom switches.
// It holds no indicator logic: the host gives it the list and answers its events. UI thread.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QFrame>
#include <QString>

#include "Core/Indicators/Framework/ActiveIndicators.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace vc::app::chart {

class IndicatorLegend final : public QFrame {
    Q_OBJECT
public:
    struct CatalogItem {
        std::string Key;
        std::string Title;
        bool Addable = false;
    };
    using CatalogSource = std::function<std::vector<CatalogItem>()>;

    explicit IndicatorLegend(QWidget* parent = nullptr);

    // The list shown; the host sets it, then calls Rebuild.
    void SetActive(core::indicators::ActiveIndicators active) { active_ = std::move(active); }
    const core::indicators::ActiveIndicators& Active() const noexcept { return active_; }
    void Rebuild();
    void SetCatalogSource(CatalogSource source) { catalog_ = std::move(source); }
    void ShowAutoZoom(bool on);
    // An empty label hides the switch.
    void ShowCrossTrading(const QString& label, bool on);

    bool IsCollapsed() const noexcept { return collapsed_; }
    void ToggleCollapsed();
    // The stack the chart's strategies fill with their own rows; the legend never touches it.
    QVBoxLayout* StrategyRows() const noexcept { return strategyRows_; }

    // For tests: the header arrow, the rows (each a widget holding the four controls), the add
    // menu as built by the last OpenAddMenu, the switches.
    QLabel* Arrow() const noexcept { return arrow_; }
    std::vector<QWidget*> Rows() const;
    QMenu* OpenAddMenu();
    QPushButton* AutoZoomButton() const noexcept { return autoZoom_; }
    QPushButton* CrossTradingButton() const noexcept { return crossTrading_; }
    // False while the header is too narrow for the "Indicadores" caption, which then gives way.
    bool CaptionShown() const;
    // Keeps the header inside the price plot of the chart it lies over, `margin` px from its left
    // edge and from the price axis: the caption gives way first, then the header's buttons go
    // onto further lines, shown while the legend is unfolded (folded, it is one row). The chart's
    // width less its price axis is followed as it resizes.
    void KeepInsidePlotOf(QWidget* chart, int margin);
    // The width the header needs on one line with the caption left out, and the rows; the width
    // at which the legend shows on one line.
    int OneLineWidth() const;
    // Lines the header takes (1 while it fits on one), shown or folded away.
    int HeaderLines() const;

    // Its header's height at least: a long unfolded list is cut at the foot of the chart it lies
    // over, never a reason for the window to grow taller.
    QSize minimumSizeHint() const override;
    // The widget that places the legend over a chart's top-left corner, `margin` px from the
    // chart's sides (24 px from its top): the legend gets the height its rows take, cut off where
    // the holder ends. Put in the chart's cell of a grid, aligned top-left.
    QWidget* MakeHolder(int margin);

Q_SIGNALS:
    void AddRequested(const QString& key);
    void VisibilityChanged(const QString& id, bool visible);
    void SettingsRequested(const QString& id);
    void RemoveRequested(const QString& id);
    void CrossTradingToggleRequested();
    void AutoZoomToggleRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    core::indicators::ActiveIndicators active_;
    bool collapsed_ = true;
    CatalogSource catalog_;
    QWidget* titleCluster_ = nullptr;
    QLabel* arrow_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* autoZoom_ = nullptr;
    QPushButton* crossTrading_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QVBoxLayout* strategyRows_ = nullptr;
    QMenu* addMenu_ = nullptr;
    // The header's lines, each of the title cluster and the buttons that fit, then a stretch.
    std::array<QHBoxLayout*, 4> headerLines_{};
    QVBoxLayout* header_ = nullptr;
    QWidget* plotOf_ = nullptr;
    int margin_ = 0;
    int room_ = 0;  // px the legend may be wide; 0: any

    void SetRoom(int room);
    void ArrangeHeader();
    // Whether the header shows the item (the cross-trading switch only with a label), on its row.
    bool Wanted(const QWidget* item) const;
    // The header's width on one line with the caption left out, margins aside.
    int HeaderOnOneLine() const;
};

}  // namespace vc::app::chart
