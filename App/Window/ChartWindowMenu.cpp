// The chart window's menu bar and the dialogs its entries open: file commands, the view menu
// rebuilt at every opening, the catalogue, preferences (with the sizes of the caches and the
// clearing of the bar-history cache), hotkeys, updates and the About box.

#include <system_error>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "App/Dialogs/AboutDialog.h"
#include "App/Chart/ChartRepaintReasons.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Widgets/OnScreen.h"
#include "App/Panel/LeftPanel.h"
#include "App/Window/MenuIcons.h"
#include "App/Replay/ReplayWindow.h"
#include "App/Settings/HotkeysDialog.h"
#include "App/Settings/FilePicker.h"
#include "App/Settings/PreferencesDialog.h"
#include "App/Settings/SettingsTransferCommands.h"
#include "App/Trading/TradingPanel.h"
#include "App/Updates/UpdateController.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Settings/HotkeyActions.h"
#include "Core/Settings/PreferencesStore.h"
#include "Storage/HistoryCache.h"
#include "Storage/TickStore.h"

namespace vc::app {

namespace {

// Builds the menu bar and runs the commands behind it. Many entries exist only when the window's
// inputs offer the matching service. Toggles backed by a preference copy preferences_, alter one
// field and pass the copy to SavePreferences, which stores the difference and pushes the values to
// the charts, engines, left panel and inset. The view menu is cleared and refilled at each
// opening, so its marks and optional entries match the current state. Failures to save or to clear
// the cache reach the user through ShowNotice.
constexpr int CandlePointOfControlRepaint = 122;

// The gesture is shown only; the window's key handling acts on the keys.
QAction* MenuEntry(QMenu* menu, const QString& label, std::function<void()> action, const QString& gesture = {}) {
    // Qt draws the text after a tab in the shortcut column, so a label with "F11" shows as two
    // columns while no shortcut is registered.
    QAction* entry = menu->addAction(MenuIcons::For(label), gesture.isEmpty() ? label : label + u'\t' + gesture);
    // The menu owns the entry, so clearing the view menu deletes it and drops this connection with
    // it.
    QObject::connect(entry, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return entry;
}

// The tick is part of the label, so MenuIcons::For receives it too: "Footprint" reaches it as
// "Footprint   ✓" when on.
QString Marked(const QString& label, bool on) { return on ? label + QStringLiteral("   ✓") : label; }

// A file that is absent or cannot be read counts as 0 bytes; the error_code overload keeps that
// case from throwing into the dialog that asks for the sizes.
std::int64_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

QWidget* ChartWindow::BuildMenu() {
    auto* bar = new QMenuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // Keeps the bar inside the window on macOS too, where Qt would otherwise move it to the
    // system's menu bar, away from the amounts button.
    bar->setNativeMenuBar(false);
    bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));

    QMenu* file = bar->addMenu(QStringLiteral("&Archivo"));
    MenuEntry(file, QStringLiteral("Nueva ventana"), [this] { Q_EMIT NewWindowRequested(QString::fromStdString(instrument_.Symbol)); },
              QStringLiteral("Ctrl+N"));
    file->addSeparator();
    if (inputs_.SaveWorkspace)
        MenuEntry(file, QStringLiteral("Guardar workspace"), [this] {
            try {
                // An exception must not leave a Qt slot, so a failed save ends in the handler
                // below, and the success notice is reached only when the call returned.
                inputs_.SaveWorkspace();
            } catch (const std::exception& e) {
                core::common::AppLog::Error("No se pudo guardar el espacio de trabajo", std::current_exception());
                ShowNotice(QStringLiteral("No se pudo guardar el espacio de trabajo: ") + QString::fromUtf8(e.what()));
                return;
            }
            ShowNotice(QStringLiteral("Workspace guardado"));
        });
    if (inputs_.DataFolder) {
        // Shared by export and import. The answer may come after the window has gone, hence the
        // QPointer; an empty optional shows nothing.
        const auto shown = [window = QPointer<ChartWindow>(this)](std::optional<QString> text) {
            if (window && text) window->ShowNotice(*text);
        };
        MenuEntry(file, QStringLiteral("Exportar ajustes…"), [this, shown] {
            settings::SettingsTransferCommands::ExportAsync(this, *inputs_.DataFolder, shown, settings::FilePicker::Desktop());
        });
        MenuEntry(file, QStringLiteral("Importar ajustes…"), [this, shown] {
            settings::SettingsTransferCommands::ImportAsync(this, *inputs_.DataFolder, shown, settings::FilePicker::Desktop());
        });
    }
    file->addSeparator();
    // The main trading panel is made exactly when the window has the IB connection service.
    if (inputs_.Ibkr)
        MenuEntry(file, QStringLiteral("Cerrar todo (órdenes y posición)"),
                  [this] { RunTradingHotkey(std::string(core::settings::HotkeyActions::CloseAll)); });
    MenuEntry(file, QStringLiteral("Cerrar ventana"), [this] { close(); });

    viewMenu_ = bar->addMenu(QStringLiteral("&Ver"));
    // Keeps the menu from being empty until its first opening, when RebuildViewMenu clears this
    // entry.
    viewMenu_->addAction(QStringLiteral("…"));
    connect(viewMenu_, &QMenu::aboutToShow, this, [this] { RebuildViewMenu(); });

    QMenu* settings = bar->addMenu(QStringLiteral("&Configuración"));
    if (inputs_.ConnectionsDialogFactory) MenuEntry(settings, QStringLiteral("Conexiones…"), [this] { OpenConnections(); });
    if (inputs_.Quotes) MenuEntry(settings, QStringLiteral("Activos favoritos…"), [this] { OpenFavorites(); });
    MenuEntry(settings, QStringLiteral("Catálogo de indicadores…"), [this] { OpenCatalog(); });
    MenuEntry(settings, QStringLiteral("Preferencias…"), [this] { OpenPreferences(); });
    MenuEntry(settings, QStringLiteral("Atajos de teclado…"), [this] { OpenHotkeys(); });
    QMenu* help = bar->addMenu(QStringLiteral("A&yuda"));
    if (inputs_.Updates) {
        MenuEntry(help, QStringLiteral("Buscar actualizaciones…"), [this] { inputs_.Updates->CheckManuallyAsync(this); });
        help->addSeparator();
    }
    MenuEntry(help, QStringLiteral("Acerca de…"), [this] { OpenAbout(); });

    menuRow_ = new QWidget();
    menuRow_->setObjectName(QStringLiteral("menuRow"));
    // Lets the style sheet paint the row's background and border on a plain QWidget.
    menuRow_->setAttribute(Qt::WA_StyledBackground);
    menuRow_->setStyleSheet(
        QStringLiteral("#menuRow { background: #232b37; border: none; border-bottom: 1px solid #3a4556; }"));
    auto* row = new QHBoxLayout(menuRow_);
    // The bottom margin of 1 keeps the bar and the button off the border line.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    row->addWidget(bar);
    row->addWidget(BuildHideAmountsButton(), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return menuRow_;
}

void ChartWindow::RebuildViewMenu() {
    viewMenu_->clear();
    if (leftPanel_)
        MenuEntry(viewMenu_, Marked(QStringLiteral("Panel izquierdo"), !leftPanel_->isHidden()),
                  [this] { ToggleLeftPanel(); }, QStringLiteral("Z"));
    if (mainPanel_)
        MenuEntry(viewMenu_, Marked(QStringLiteral("Panel de operativa"), !mainPanel_->isHidden()),
                  [this] { ToggleTradingPanel(); }, QStringLiteral("T"));
    // On in every new window and never saved.
    MenuEntry(viewMenu_, Marked(QStringLiteral("Eventos macro en el gráfico"), mainChart_->ShowMacroEvents()), [this] {
        mainChart_->SetShowMacroEvents(!mainChart_->ShowMacroEvents());
        mainChart_->RequestRepaint(chart::ChartRepaintReasons::MacroEvents);
    });
    MenuEntry(viewMenu_, Marked(QStringLiteral("Números de contrato en el footprint"), preferences_.ShowContractNumbers),
              [this] {
                  auto p = preferences_;
                  p.ShowContractNumbers = !preferences_.ShowContractNumbers;
                  SavePreferences(p);
              });
    MenuEntry(viewMenu_, Marked(QStringLiteral("Footprint"), footprintMode_), [this] { SetFootprintMode(!footprintMode_); });
    // chartStyle_ is 0 for candles, 1 for the line and 2 for Heikin Ashi, so at most one of these
    // three entries carries the mark.
    MenuEntry(viewMenu_, Marked(QStringLiteral("Estilo: velas"), chartStyle_ == 0), [this] { SetChartStyle(0); });
    MenuEntry(viewMenu_, Marked(QStringLiteral("Estilo: línea"), chartStyle_ == 1), [this] { SetChartStyle(1); });
    MenuEntry(viewMenu_, Marked(QStringLiteral("Estilo: Heikin Ashi"), chartStyle_ == 2), [this] { SetChartStyle(2); });
    MenuEntry(viewMenu_, Marked(QStringLiteral("POC en las velas"), mainChart_->Renderer().ShowCandlePointOfControl()),
              [this] {
                  // The new value is the opposite of what the main chart's renderer draws;
                  // SavePreferences then compares each chart's renderer with the preference and
                  // repaints those that differ.
                  auto p = preferences_;
                  p.ShowCandlePointOfControl = !mainChart_->Renderer().ShowCandlePointOfControl();
                  SavePreferences(p);
              });
    if (inputs_.Ibkr && inputs_.OptionWindows) {
        MenuEntry(viewMenu_, QStringLiteral("Griegas de opciones…"), [this] { Q_EMIT GreeksWindowRequested(); });
        MenuEntry(viewMenu_, QStringLiteral("Cadena de opciones…"), [this] { Q_EMIT OptionChainWindowRequested(); });
    }
    MenuEntry(viewMenu_, QStringLiteral("Diario de trades…"), [this] { Q_EMIT DiaryWindowRequested(); });
    // The backtest window stands on its own: no parent, not modal, deleted when closed.
    if (inputs_.DataFolder)
        MenuEntry(viewMenu_, QStringLiteral("Replay de estrategias…"),
                  [this, folder = *inputs_.DataFolder] {
                      // The symbol is read at the click, so the replay opens on the instrument the
                      // window shows then; the folder was copied when the menu was filled.
                      auto* replay = new replay::ReplayWindow({folder, nullptr, instrument_.Symbol});
                      OnScreen::OpenedBy(replay, this);
                      replay->show();
                  });
    if (inputs_.OpenReplayLauncher)
        MenuEntry(viewMenu_, QStringLiteral("Replay en el gráfico…"), [this] { inputs_.OpenReplayLauncher(this); });
    MenuEntry(viewMenu_, QStringLiteral("Comparación gamma Dorade…"), [this] { Q_EMIT GammaComparisonWindowRequested(); });
    MenuEntry(viewMenu_, QStringLiteral("Restablecer vista"), [this] { mainChart_->ResetView(); }, QStringLiteral("Home"));
    MenuEntry(viewMenu_, Marked(QStringLiteral("Pantalla completa"), isFullScreen()), [this] { ToggleFullScreen(); },
              QStringLiteral("F11"));
}

void ChartWindow::OpenPreferences() {
    // The dialog gets callbacks for the cache sizes and the clearing, so the sizes can be read
    // again after a clear. An empty result changes nothing.
    settings::PreferencesDialog::AskAsync(
        this, preferences_, [this] { return CacheSizes(); }, [this] { ClearHistoryCache(); },
        [this](std::optional<core::settings::Preferences> result) {
            if (!result) return;
            SavePreferences(*result);
            // SavePreferences does not pass the update channel on, so it is done here.
            if (inputs_.Updates) inputs_.Updates->SetChannel(result->UpdateChannel);
        });
}

// Makes a new set of preferences take effect. The set is swapped in first, because the helpers
// called below read preferences_ and not the argument. Most values are then pushed again whether
// or not they changed, while the steps that would rebuild or repaint something compare with the
// old value first. The inset, the side panes and the main chart must exist by then.
void ChartWindow::SavePreferences(core::settings::Preferences preferences) {
    // The old set serves twice: the store writes only what differs from it, and the inset and the
    // chip rows are redone only when their own fields differ.
    const core::settings::Preferences before = preferences_;
    preferences_ = std::move(preferences);
    if (preferencesStore_) {
        // Only what this change altered goes over the file's record, so another window's saved
        // values stay. Written on the file's own thread: a slow disk never holds the window.
        const QPointer<ChartWindow> self(this);
        preferencesStore_->SaveChangesInBackground(before, preferences_, [self](const std::string& reason) {
            // The failure is reported on another thread, so it is queued to the application
            // object, which outlives the window. The QPointer is tested only there, on the UI
            // thread, where the window cannot be destroyed between the test and the notice.
            QMetaObject::invokeMethod(
                qApp, [self, reason = QString::fromUtf8(reason)] {
                    if (self) self->ShowNotice(QStringLiteral("No se pudieron guardar las preferencias: ") + reason);
                },
                Qt::QueuedConnection);
        });
    }
    mainChart_->SetShowContractNumbers(preferences_.ShowContractNumbers);
    mainChart_->SetNumbersMinZoom(preferences_.NumbersMinZoom);
    lowerTimeframe_->SetSize(preferences_.LowerTimeframeWidth, preferences_.LowerTimeframeHeight);
    ApplyBarTimer();
    lowerTimeframe_->Engine()->SetPublishInterval(preferences_.RepaintIntervalMs);
    // Applying the inset's switch refills its engine and may start a load from the tick store, so
    // it runs only when the switch has flipped, not at each saved preference.
    if (before.LowerTimeframeWindow != preferences_.LowerTimeframeWindow) ApplyLowerTimeframeWindow();
    mainEngine_->SetPublishInterval(preferences_.RepaintIntervalMs);
    // Each side pane has its own minimum zoom for the numbers, while the publish interval and the
    // contract-number switch are shared with the main chart.
    for (int i = 0; i < SidePaneCount; ++i) {
        chart::SidePane* pane = Side(i);
        pane->Chart()->SetNumbersMinZoom(preferences_.NumbersMinZoomOfSide(i == 0 ? core::settings::SidePane::Top
                                                                                  : core::settings::SidePane::Bottom));
        pane->Engine()->SetPublishInterval(preferences_.RepaintIntervalMs);
        pane->Chart()->SetShowContractNumbers(preferences_.ShowContractNumbers);
    }
    for (auto* chart : AllCharts()) {
        // Charts that already match are skipped, so saving an unrelated preference asks for no
        // repaint here.
        if (chart->Renderer().ShowCandlePointOfControl() != preferences_.ShowCandlePointOfControl) {
            chart->Renderer().SetShowCandlePointOfControl(preferences_.ShowCandlePointOfControl);
            chart->RequestRepaint(CandlePointOfControlRepaint);
        }
        chart->SetAutoZoomCandles(preferences_.AutoZoomCandles);
    }
    // Brings the panel's calendar filters in line with the stored values, whichever control
    // changed them. The panel exists only in a window that meets HasLeftPanel.
    if (leftPanel_) {
        leftPanel_->SetHighImpactOnly(preferences_.MacroCalendarHighImpactOnly);
        leftPanel_->SetShowPast(preferences_.MacroCalendarShowPast);
        leftPanel_->SetUnitedStatesOnly(preferences_.MacroCalendarUnitedStatesOnly);
    }
    RefreshPanelSettings();
    ApplyTradingPreferences();
    // The calendar filters may have changed, and the chart holds an already filtered list, so it
    // has to be made again.
    UpdateChartMacroEvents();
    RefreshCrossTradingButtons();
    // Refreshing makes the chip rows anew: only when their lists changed.
    if (before.QuickTimeframes != preferences_.QuickTimeframes ||
        before.QuickTimeframesTopPane != preferences_.QuickTimeframesTopPane ||
        before.QuickTimeframesBottomPane != preferences_.QuickTimeframesBottomPane)
        RefreshTimeframeChips();
}

// Gives the bytes of the bar-history cache first and of the tick store second; without a data
// folder both are 0.
std::pair<std::int64_t, std::int64_t> ChartWindow::CacheSizes() const {
    if (!inputs_.DataFolder) return {0, 0};
    return {SizeOf(*inputs_.DataFolder / std::string(storage::HistoryCache::FileName)),
            SizeOf(*inputs_.DataFolder / std::string(storage::TickStore::FileName))};
}

void ChartWindow::ClearHistoryCache() {
    try {
        // Thrown inside the try so that a window without a data folder takes the same path as a
        // failed clear: logged, shown, and no success notice.
        if (!inputs_.DataFolder) throw std::runtime_error("no hay carpeta de datos");
        // The cache object lives for this one statement, so it is gone again before the notice
        // appears.
        storage::HistoryCache(*inputs_.DataFolder / std::string(storage::HistoryCache::FileName)).Clear();
    } catch (const std::exception& e) {
        core::common::AppLog::Error("No se pudo borrar la caché de histórico", std::current_exception());
        ShowNotice(QStringLiteral("No se pudo borrar la caché de histórico: ") + QString::fromUtf8(e.what()));
        return;
    }
    ShowNotice(QStringLiteral("Caché de histórico borrada: se vuelve a descargar en la próxima conexión."));
}

// The dialog works on the window's own hotkeys object, so inputs_.Hotkeys must be set. open()
// returns at once, and WA_DeleteOnClose frees the dialog when the user closes it.
void ChartWindow::OpenHotkeys() {
    auto* dialog = new settings::HotkeysDialog(*inputs_.Hotkeys, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ChartWindow::OpenAbout() {
    auto* dialog = new AboutDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QString ChartWindow::NoticeText() const { return notice_->text(); }

}  // namespace vc::app
