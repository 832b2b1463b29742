// The program itself, with one change a user makes once its first chart window shows: by default
// the cross-trading chip is clicked (a preferences change); with VC_CHANGE "atajos" a key binding
// is changed, with "favoritos" a favourite is added, as the hotkeys and favourites dialogs do. Then
// "cambio hecho" is written on the standard error. Arguments and exit code are the program's.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "App/App.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Program.h"
#include "App/Window/ChartWindow.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"

namespace {

// The change; false while it cannot be made yet.
bool MakeTheChange(vc::app::ChartWindow& window) {
    const char* wanted = std::getenv("VC_CHANGE");
    const std::string change = wanted ? wanted : "";
    vc::app::App* app = vc::app::App::Current();
    if (change == "atajos" && app) {
        vc::core::settings::HotkeyStore& hotkeys = app->Hotkeys();
        return hotkeys.SetSequence(hotkeys.Bindings().front().first, "Ctrl+Alt+J").empty();
    }
    if (change == "favoritos" && app) return app->Favorites().AddFavorite(*vc::core::market::Instruments::Find("MBT"));
    for (auto* legend : window.findChildren<vc::app::chart::IndicatorLegend*>()) {
        QPushButton* button = legend->CrossTradingButton();
        if (!button || !button->isVisible()) continue;
        button->click();
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTimer chip;
    QObject::connect(&chip, &QTimer::timeout, [&chip] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<vc::app::ChartWindow*>(widget);
            if (!window || !window->isVisible() || !MakeTheChange(*window)) continue;
            chip.stop();
            std::fputs("cambio hecho\n", stderr);
            std::fflush(stderr);
            return;
        }
    });
    chip.start(50);
    return vc::app::Program::Main(argc, argv);
}
