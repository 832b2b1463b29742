// The program itself, with one change a user makes: once its first chart window shows the
// cross-trading chip, the chip is clicked (a preferences change) and "cambio hecho" is written on
// the standard error. Arguments and exit code are the program's.

#include <cstdio>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "App/Chart/IndicatorLegend.h"
#include "App/Program.h"
#include "App/Window/ChartWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTimer chip;
    QObject::connect(&chip, &QTimer::timeout, [&chip] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<vc::app::ChartWindow*>(widget);
            if (!window || !window->isVisible()) continue;
            for (auto* legend : window->findChildren<vc::app::chart::IndicatorLegend*>()) {
                QPushButton* button = legend->CrossTradingButton();
                if (!button || !button->isVisible()) continue;
                chip.stop();
                button->click();
                std::fputs("cambio hecho\n", stderr);
                std::fflush(stderr);
                return;
            }
        }
    });
    chip.start(50);
    return vc::app::Program::Main(argc, argv);
}
