#pragma once
// The small bordered badge at the right of the chart window's top bar that tells the gamma regime.

#include <QLabel>

#include "App/Gamma/GammaRegimeStatus.h"

namespace vc::app::gamma {

class GammaRegimeBadge final : public QLabel {
    Q_OBJECT
public:
    explicit GammaRegimeBadge(QWidget* parent = nullptr);

    void Show(GammaRegimeStatus status);
};

}  // namespace vc::app::gamma
