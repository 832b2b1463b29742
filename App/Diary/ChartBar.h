#pragma once
// One bar of a diary bar chart.

#include <QString>

namespace vc::app::diary {

struct ChartBar {
    QString Label;  // under the bar
    double Value = 0;  // dollars
    QString Tip;       // the tooltip; empty when the bar stands for nothing

    bool operator==(const ChartBar&) const = default;
};

}  // namespace vc::app::diary
