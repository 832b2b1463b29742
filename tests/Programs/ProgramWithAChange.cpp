// The program itself, with the changes a user makes once its first chart window shows, one after
// the other, each as the window or the App offers it. By default the cross-trading chip is clicked
// (a preferences change); VC_CHANGE names others, separated by commas: "atajos" (a key binding),
// "favoritos" (a favourite added), "indicadores" (an indicator added to the main chart), "rangos"
// (a volume-profile range marked), "griegas" and "cadena" (the greeks and option chain windows
// opened and closed), "cobertura" (the hedge settings), "grupos" (a copy group saved), "exportar"
// («Exportar ajustes…» into VC_EXPORT), "replay" (the strategy replay's preset exported into
// VC_PRESET), "condiciones" (the terms accepted at the first start, before any window) and
// "trabajo" (a task of the worker pool that waits on the pipe VC_BLOCKING_PIPE, which nobody
// writes). Once every change has returned, "cambio hecho" is written on the standard error.
// Arguments and exit code are the program's.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <boost/asio/post.hpp>

#include "App/App.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Greeks/GreeksWindow.h"
#include "App/Program.h"
#include "App/Replay/ReplayWindow.h"
#include "App/Window/ChartWindow.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Hedge/HedgeSettings.h"
#include "Core/Indicators/Profiles/ProfileRange.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Strategies/HedgeStrategyManager.h"

namespace {

using vc::app::ChartWindow;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

ChartWindow* ShownChartWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ChartWindow*>(widget); window && window->isVisible()) return window;
    return nullptr;
}

QAction* Entry(QWidget& owner, const QString& text) {
    for (QAction* action : owner.findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

// Answers the visible file dialog with the file; false while none shows.
bool ChooseInTheFileDialog(const std::string& file) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = widget->findChild<QFileDialog*>();
        if (!dialog) dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        const std::filesystem::path path(file);
        dialog->setDirectory(QString::fromStdString(path.parent_path().string()));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return false;
        name->setText(QString::fromStdString(path.filename().string()));
        static_cast<QDialog*>(dialog)->accept();
        return true;
    }
    return false;
}

// One change as steps, each tried until it can be made.
using Step = std::function<bool()>;

std::vector<Step> StepsOf(const std::string& change) {
    vc::app::App* app = vc::app::App::Current();
    if (change == "condiciones")
        return {[] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() != QStringLiteral("termsDialog") || !widget->isVisible()) continue;
                widget->findChild<QCheckBox*>(QStringLiteral("termsAccept"))->setChecked(true);
                widget->findChild<QPushButton*>(QStringLiteral("termsContinue"))->click();
                return true;
            }
            return false;
        }};
    if (change == "trabajo")
        return {[] {
            boost::asio::post(vc::core::common::WorkerPool::Shared(), [] {
                const int fd = ::open(Variable("VC_BLOCKING_PIPE").c_str(), O_RDONLY);
                if (fd >= 0) ::close(fd);
            });
            return true;
        }};
    const auto window = [](const std::function<bool(ChartWindow&)>& step) -> Step {
        return [step] {
            ChartWindow* shown = ShownChartWindow();
            return shown && step(*shown);
        };
    };
    if (change == "atajos")
        return {window([app](ChartWindow&) {
            vc::core::settings::HotkeyStore& hotkeys = app->Hotkeys();
            return hotkeys.SetSequence(hotkeys.Bindings().front().first, "Ctrl+Alt+J").empty();
        })};
    if (change == "favoritos")
        return {window([app](ChartWindow&) {
            return app->Favorites().AddFavorite(*vc::core::market::Instruments::Find("MBT"));
        })};
    if (change == "indicadores")
        return {window([](ChartWindow& w) {
            w.ApplyIndicators(w.Indicators().Add("crt"), true);
            return true;
        })};
    if (change == "rangos")
        return {window([](ChartWindow& w) {
            w.MainChart()->ChangeProfileRanges({vc::core::indicators::ProfileRange{1709820000, 1709823600, false}});
            return true;
        })};
    if (change == "griegas")
        return {window([app](ChartWindow&) {
                    app->ShowGreeksWindow();
                    return app->GreeksWindow() != nullptr;
                }),
                [app] { return app->GreeksWindow()->close(); }};
    if (change == "cadena")
        return {window([app](ChartWindow&) {
                    app->ShowOptionChainWindow();
                    return app->OptionChainWindow() != nullptr;
                }),
                [app] { return app->OptionChainWindow()->close(); }};
    if (change == "cobertura")
        return {window([](ChartWindow& w) {
            if (!w.HedgeManager()) return false;
            vc::core::hedge::HedgeSettings settings = w.HedgeManager()->Settings();
            settings.SwingLength = 40;
            w.HedgeManager()->Configure(settings);
            return true;
        })};
    if (change == "grupos")
        return {window([app](ChartWindow&) {
            app->CopyGroups().Save({{"Grupo", "DU111111", std::make_shared<const std::vector<vc::core::copy::CopyLink>>(
                                                               std::vector<vc::core::copy::CopyLink>{{"DU222222", 1}})}});
            return true;
        })};
    if (change == "exportar")
        return {window([](ChartWindow& w) {
                    QAction* entry = Entry(w, QStringLiteral("Exportar ajustes…"));
                    if (entry) entry->trigger();
                    return entry != nullptr;
                }),
                [] { return ChooseInTheFileDialog(Variable("VC_EXPORT")); }};
    if (change == "replay")
        return {window([](ChartWindow& w) {
                    for (QMenu* menu : w.findChildren<QMenu*>())
                        if (menu->title() == QStringLiteral("&Ver")) Q_EMIT menu->aboutToShow();
                    QAction* entry = Entry(w, QStringLiteral("Replay de estrategias…"));
                    if (entry) entry->trigger();
                    return entry != nullptr;
                }),
                [] {
                    for (QWidget* widget : QApplication::topLevelWidgets())
                        if (auto* replay = dynamic_cast<vc::app::replay::ReplayWindow*>(widget);
                            replay && replay->isVisible()) {
                            replay->ExportButton()->click();
                            return true;
                        }
                    return false;
                },
                [] { return ChooseInTheFileDialog(Variable("VC_PRESET")); }};
    // The cross-trading chip.
    return {window([](ChartWindow& w) {
        for (auto* legend : w.findChildren<vc::app::chart::IndicatorLegend*>()) {
            QPushButton* button = legend->CrossTradingButton();
            if (!button || !button->isVisible()) continue;
            button->click();
            return true;
        }
        return false;
    })};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::string> changes;
    std::stringstream list(Variable("VC_CHANGE"));
    for (std::string change; std::getline(list, change, ',');) changes.push_back(change);
    if (changes.empty()) changes.push_back("");
    std::size_t change = 0;
    std::vector<Step> steps;
    std::size_t step = 0;
    QTimer next;
    QObject::connect(&next, &QTimer::timeout, [&] {
        if (!vc::app::App::Current()) return;
        if (step == steps.size()) {
            if (change == changes.size()) return;
            steps = StepsOf(changes[change++]);
            step = 0;
        }
        if (!steps[step]()) return;
        if (++step < steps.size() || change < changes.size()) return;
        next.stop();
        std::fputs("cambio hecho\n", stderr);
        std::fflush(stderr);
    });
    next.start(50);
    return vc::app::Program::EndProcess(vc::app::Program::Main(argc, argv));
}
