// The chart window's menu bar and the dialogs its entries open: preferences (with the sizes of the
// caches and the clearing of the bar-history cache), hotkeys and the About box.

#include <system_error>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "App/AboutDialog.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/ChartWindow.h"
#include "App/MenuIcons.h"
#include "App/Settings/HotkeysDialog.h"
#include "App/Settings/PreferencesDialog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Settings/PreferencesStore.h"
#include "Storage/HistoryCache.h"
#include "Storage/TickStore.h"

namespace vc::app {

namespace {

// SavePreferences passes this to RequestRepaint when a chart's candle point-of-control display
// changes.
constexpr int CandlePointOfControlRepaint = 122;

// The label is also the key for the icon lookup, so rewording an entry changes which icon is asked
// for. The menu is the connection's context object, so the connection ends with the menu. The
// lambda takes no parameter, which drops the checked flag that triggered carries.
QAction* MenuEntry(QMenu* menu, const QString& label, std::function<void()> action) {
    QAction* entry = menu->addAction(MenuIcons::For(label), label);
    QObject::connect(entry, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return entry;
}

// Uses the overload of file_size that reports through an error code instead of throwing. A file
// that doesn't exist yet or can't be read counts as 0 bytes.
std::int64_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

QWidget* ChartWindow::BuildMenu() {
    auto* bar = new QMenuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // Keeps the bar inside menuRow_ on platforms that would otherwise move it to a global menu
    // bar, as macOS does.
    bar->setNativeMenuBar(false);
    bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));

    QMenu* settings = bar->addMenu(QStringLiteral("&Configuración"));
    MenuEntry(settings, QStringLiteral("Preferencias…"), [this] { OpenPreferences(); });
    MenuEntry(settings, QStringLiteral("Atajos de teclado…"), [this] { OpenHotkeys(); });
    QMenu* help = bar->addMenu(QStringLiteral("A&yuda"));
    MenuEntry(help, QStringLiteral("Acerca de…"), [this] { OpenAbout(); });

    menuRow_ = new QWidget();
    menuRow_->setObjectName(QStringLiteral("menuRow"));
    menuRow_->setAttribute(Qt::WA_StyledBackground);
    // The #menuRow selector limits the rule to this widget; without it the children would take the
    // border too.
    menuRow_->setStyleSheet(
        QStringLiteral("#menuRow { background: #232b37; border: none; border-bottom: 1px solid #3a4556; }"));
    auto* row = new QHBoxLayout(menuRow_);
    // The bottom pixel is left free so that the menu bar doesn't cover the border line.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    row->addWidget(bar);
    row->addStretch(1);
    return menuRow_;
}

// Returns before the dialog is answered, and the result arrives in the last callback. The sizes
// and the clearing are passed as callbacks, so the dialog can ask for them when it needs them. An
// empty result changes nothing.
void ChartWindow::OpenPreferences() {
    settings::PreferencesDialog::AskAsync(
        this, preferences_, [this] { return CacheSizes(); }, [this] { ClearHistoryCache(); },
        [this](std::optional<core::settings::Preferences> result) {
            // The update controller takes the channel once it exists.
            if (result) SavePreferences(*result);
        });
}

// Takes a whole set of preferences, so callers copy preferences_, change a field and pass the
// copy. The new set goes into memory first, then to the store, then to the charts and engines. A
// failed write shows a notice and the new values still apply in this window.
void ChartWindow::SavePreferences(core::settings::Preferences preferences) {
    preferences_ = std::move(preferences);
    // Without a store the change lives in memory and no notice is shown.
    if (preferencesStore_) {
        try {
            preferencesStore_->Save(preferences_);
        } catch (const std::exception& e) {
            ShowNotice(QStringLiteral("No se pudieron guardar las preferencias: ") + QString::fromUtf8(e.what()));
        }
    }
    mainChart_->SetShowContractNumbers(preferences_.ShowContractNumbers);
    mainChart_->SetNumbersMinZoom(preferences_.NumbersMinZoom);
    ApplyBarTimer();
    for (int i = 0; i < SidePaneCount; ++i)
        sideCharts_[static_cast<std::size_t>(i)]->SetNumbersMinZoom(i == 0 ? preferences_.NumbersMinZoomTopPane
                                                                          : preferences_.NumbersMinZoomBottomPane);
    mainEngine_->SetPublishInterval(preferences_.RepaintIntervalMs);
    for (const auto& engine : sideEngines_) engine->SetPublishInterval(preferences_.RepaintIntervalMs);
    for (auto* chart : sideCharts_) chart->SetShowContractNumbers(preferences_.ShowContractNumbers);
    for (auto* chart : AllCharts()) {
        // Compared first so that a repaint is requested just for charts whose setting really
        // changes; SavePreferences also runs for unrelated edits such as a new timeframe chip.
        if (chart->Renderer().ShowCandlePointOfControl() != preferences_.ShowCandlePointOfControl) {
            chart->Renderer().SetShowCandlePointOfControl(preferences_.ShowCandlePointOfControl);
            chart->RequestRepaint(CandlePointOfControlRepaint);
        }
        chart->SetAutoZoomCandles(preferences_.AutoZoomCandles);
    }
    ApplyTradingPreferences();
}

// The order of the pair matters: the history cache comes first, the tick store second. Without a
// data folder both are 0.
std::pair<std::int64_t, std::int64_t> ChartWindow::CacheSizes() const {
    if (!inputs_.DataFolder) return {0, 0};
    return {SizeOf(*inputs_.DataFolder / std::string(storage::HistoryCache::FileName)),
            SizeOf(*inputs_.DataFolder / std::string(storage::TickStore::FileName))};
}

// Opens the cache file by its path for this one call. Any standard exception, from opening or from
// clearing, is logged and shown, and the return then skips the success notice.
void ChartWindow::ClearHistoryCache() {
    try {
        // Thrown rather than returned, so that a missing folder is logged and shown like a failed
        // clear.
        if (!inputs_.DataFolder) throw std::runtime_error("no hay carpeta de datos");
        storage::HistoryCache(*inputs_.DataFolder / std::string(storage::HistoryCache::FileName)).Clear();
    } catch (const std::exception& e) {
        core::common::AppLog::Error("No se pudo borrar la caché de histórico", std::current_exception());
        ShowNotice(QStringLiteral("No se pudo borrar la caché de histórico: ") + QString::fromUtf8(e.what()));
        return;
    }
    ShowNotice(QStringLiteral("Caché de histórico borrada: se vuelve a descargar en la próxima conexión."));
}

void ChartWindow::OpenHotkeys() {
    // The hotkeys input is dereferenced here, so it must be set before this entry is used.
    auto* dialog = new settings::HotkeysDialog(*inputs_.Hotkeys, this);
    // open() returns at once, so the dialog has to free itself when it closes.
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
