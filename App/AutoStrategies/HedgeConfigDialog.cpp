/*
 * Builds the hedge dialog from a copy of the settings and reads the edited values back from its
 * controls. The constructor fills the controls, lays them out and connects them; nothing is
 * written to the copy while the user edits. Result combines that copy with what the controls hold
 * when it is called, and a control left without a value gives back the opened one. Result does not
 * look at how the dialog ended, so callers check Saved first.
 */
#include "App/AutoStrategies/HedgeConfigDialog.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Market/Timeframes.h"

namespace vc::app::autostrategies {

namespace hedge_config_detail {

constexpr std::string_view ShieldIcon =
    "M8,1.5 L13.5,3.5 V7.5 C13.5,10.8 11.2,13.2 8,14.5 C4.8,13.2 2.5,10.8 2.5,7.5 V3.5 Z";
constexpr std::string_view ClockIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M8,5 V8.5 L10.5,10";
constexpr std::string_view ArrowsIcon = "M2.5,5.5 H12.5 M10,3 L12.5,5.5 L10,8 M13.5,10.5 H3.5 M6,8 L3.5,10.5 L6,13";
constexpr std::string_view SaveIcon =
    "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5";

// Every known timeframe code, shortest first.
QStringList TimeframeCodes() {
    std::vector<const core::market::Timeframe*> all;
    for (const auto& [code, timeframe] : core::market::Timeframes::All()) all.push_back(timeframe);
    // A stable sort on the length in seconds: codes of equal length stay in the order All() lists
    // them.
    std::stable_sort(all.begin(), all.end(), [](const auto* a, const auto* b) { return a->Seconds < b->Seconds; });
    QStringList codes;
    for (const auto* timeframe : all) codes << Q(timeframe->Code);
    return codes;
}

QComboBox* TimeframeList(const QStringList& codes, const std::optional<std::string>& current) {
    auto* list = new QComboBox();
    list->addItems(codes);
    // Filling an empty combo box selects its first item, so the index is always set. A missing
    // code, or one not in the list (indexOf gives -1), leaves nothing selected instead of silently
    // showing the shortest timeframe.
    list->setCurrentIndex(current ? static_cast<int>(codes.indexOf(QString::fromStdString(*current))) : -1);
    list->setMinimumHeight(34);
    return list;
}

QSpinBox* WholeBox(int minimum, int maximum, int value) {
    auto* box = new QSpinBox();
    // The range comes before the value because a spin box clamps to its current range, 0 to 99 by
    // default. It also means that contracts opened as 0 show as 1, and Result then returns 1.
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    box->setValue(value);
    box->setMinimumHeight(34);
    return box;
}

// With nothing selected the opened value is returned, so a code the list does not know, or none at
// all, survives a save unchanged.
std::optional<std::string> Picked(const QComboBox* list, const std::optional<std::string>& opened) {
    return list->currentIndex() < 0 ? opened : std::optional(list->currentText().toStdString());
}

int WholeValue(const QSpinBox* box, int opened) {
    // An emptied box counts as "not edited" and gives back the opened number, not whatever value
    // the box still holds.
    return box->cleanText().trimmed().isEmpty() ? opened : box->value();
}

}  // namespace hedge_config_detail

using namespace hedge_config_detail;

HedgeConfigDialog::HedgeConfigDialog(const core::hedge::HedgeSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Configurar cobertura"));
    setFixedWidth(Width);

    const QStringList codes = TimeframeCodes();
    entry_ = TimeframeList(codes, settings.EntryTimeframe);
    exit_ = TimeframeList(codes, settings.ExitTimeframe);
    context_ = TimeframeList(codes, settings.ContextTimeframe);
    filter_ = DialogKit::Switch();
    filter_->setChecked(settings.ContextFilter);
    contracts_ = WholeBox(1, core::hedge::HedgeSettings::MaxContracts, settings.Contracts);
    // Unlike the contracts, the slippage may be 0.
    slippage_ = WholeBox(0, core::hedge::HedgeSettings::MaxSlippageTicks, settings.SlippageTicks);

    QWidget* contextField = DialogKit::Field(QStringLiteral("Temporalidad del contexto"), context_);
    // Turning the filter off only greys out the context timeframe; its selection stays and Result
    // still returns it.
    const auto follow = [this, contextField] { contextField->setEnabled(filter_->isChecked()); };
    // Called once by hand: the switch was set before the signal is connected, so the opening state
    // would otherwise not reach the field.
    follow();
    connect(filter_, &QCheckBox::toggled, this, follow);

    auto* note = new QLabel(QStringLiteral(
        "En simulación solo calcula y avisa; las órdenes reales se activan aparte, en la pestaña. Las "
        "temporalidades no pueden ser menores que la del gráfico principal."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(Q(DialogKit::SecondaryText)));

    QWidget* page = DialogKit::Page({
        DialogKit::Section(Q(ClockIcon), QStringLiteral("Temporalidades"), DialogKit::Blue,
                           {DialogKit::Columns(
                               {DialogKit::Field(QStringLiteral("Entrada (BOS bajista de swing, al cierre de la vela)"),
                                                 entry_),
                                DialogKit::Field(QStringLiteral("Salida (primera ruptura alcista interna, al cierre)"),
                                                 exit_)})}),
        DialogKit::Section(Q(ShieldIcon), QStringLiteral("Filtro de contexto bajista"), DialogKit::Violet,
                           {DialogKit::Toggle(Q(ShieldIcon), QStringLiteral("Filtro de contexto bajista"),
                                              QStringLiteral("Solo abrir si la tendencia swing de esa temporalidad es "
                                                             "bajista"),
                                              filter_, DialogKit::Violet),
                            contextField}),
        DialogKit::Section(Q(ArrowsIcon), QStringLiteral("Órdenes"), DialogKit::Amber,
                           {DialogKit::Columns(
                               {DialogKit::Field(QStringLiteral("Contratos de MES en corto"), contracts_),
                                DialogKit::Field(QStringLiteral("Ticks que el límite cruza el spread en órdenes reales "
                                                                "(más ticks: ejecuta antes, peor precio)"),
                                                 slippage_)})}),
        note,
    });

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    // Cancel gives up auto-default so that Enter goes to the save button, made the default below.
    cancel_->setAutoDefault(false);
    save_ = DialogKit::Action(QStringLiteral("Guardar"), Q(SaveIcon), true, 112);
    DialogKit::Frame(this, Q(ShieldIcon), QStringLiteral("Configurar cobertura"),
                     QStringLiteral("Corto de MES sobre una señal de ruptura bajista de swing, con salida en la "
                                    "primera ruptura alcista interna."),
                     DialogKit::Violet, page, nullptr, {cancel_, save_});
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] {
        // Set before accept(), which ends the dialog and notifies listeners, so they already read
        // Saved() as true. Cancel and Escape go through reject and leave it false.
        saved_ = true;
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, when the frame holds the whole page and its height can be worked out.
    DialogKit::FitHeight(this);
}

core::hedge::HedgeSettings HedgeConfigDialog::Result() const {
    // Starting from the opened copy carries over the settings that have no control here, such as
    // the swing length.
    core::hedge::HedgeSettings result = settings_;
    result.EntryTimeframe = Picked(entry_, settings_.EntryTimeframe);
    result.ExitTimeframe = Picked(exit_, settings_.ExitTimeframe);
    result.ContextTimeframe = Picked(context_, settings_.ContextTimeframe);
    // Read directly with no fallback, because a switch always has a state.
    result.ContextFilter = filter_->isChecked();
    result.Contracts = WholeValue(contracts_, settings_.Contracts);
    result.SlippageTicks = WholeValue(slippage_, settings_.SlippageTicks);
    return result;
}

}  // namespace vc::app::autostrategies
