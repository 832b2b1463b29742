/*
 * Shows exposure by underlying, a profit and loss grid and the single positions of an options
 * portfolio. Everything below the header is thrown away and built anew by Rebuild, which runs on
 * opening, on the service's Changed, on a new choice in the selector and on a change of amount
 * privacy. Each table builder returns a widget and appends its cell texts to tables_, which
 * TableTexts reads by index. The selector survives rebuilds, and opened_ pairs the service's
 * activation on showing with its deactivation on closing or destruction.
 */
#include "App/Greeks/GreeksWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QCoreApplication>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/Dialogs/DialogKit.h"
#include "App/Greeks/GreeksWindowState.h"
#include "App/Greeks/OptionsGreeksService.h"
#include "App/Utf8.h"
#include "App/Widgets/SavedWindowSize.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Options/GreekScenarios.h"
#include "Core/Options/PortfolioGreeks.h"

namespace vc::app::greeks {

namespace {

using core::common::FormatNumber;
using core::common::NumberCulture;
using core::options::OptionPosition;

constexpr const char* HeaderColour = "#8b95a5";
constexpr const char* PositiveColour = "#26a69a";
constexpr const char* NegativeColour = "#ef5350";

QString Es(double value, const char* pattern) { return Q(FormatNumber(value, pattern, NumberCulture::Spanish)); }
QString MoneyText(double value) {
    return core::common::AmountPrivacy::Hidden() ? Q(std::string(core::common::AmountPrivacy::Mask))
                                          : Es(value, "+#,##0;-#,##0;0");
}

// One table: a grid whose columns share the width by weight.
struct Table {
    explicit Table(const std::vector<double>& weights) : widget(new QWidget) {
        grid = new QGridLayout(widget);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(4);
        // Stretches are whole numbers, so weights are scaled by 100: 1.2 and 0.6 become 120 and
        // 60.
        for (std::size_t i = 0; i < weights.size(); ++i)
            grid->setColumnStretch(static_cast<int>(i), static_cast<int>(std::lround(weights[i] * 100)));
    }

    // Cells; the first `leftColumns` aligned left; signed columns coloured by their values while
    // amounts are shown.
    void AddRow(const std::vector<QString>& cells, bool header, int leftColumns,
                const std::vector<std::pair<int, double>>& signedValues = {}) {
        // An empty QGridLayout already reports one row, so rowCount() alone would put the first
        // row at index 1.
        const int row = grid->rowCount() == 1 && grid->count() == 0 ? 0 : grid->rowCount();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            auto* label = new QLabel(cells[c]);
            QFont font = label->font();
            font.setPixelSize(header ? 12 : 13);
            font.setWeight(header ? QFont::DemiBold : QFont::Normal);
            label->setFont(font);
            label->setAlignment((static_cast<int>(c) < leftColumns ? Qt::AlignLeft : Qt::AlignRight) |
                                Qt::AlignVCenter);
            const char* colour = header ? HeaderColour : "white";
            // Green or red would give away the sign of a masked amount, so cells stay white then;
            // a zero stays white too.
            if (!header && !core::common::AmountPrivacy::Hidden())
                for (const auto& [column, value] : signedValues)
                    if (column == static_cast<int>(c) && value != 0) colour = value > 0 ? PositiveColour : NegativeColour;
            label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
            grid->addWidget(label, row, static_cast<int>(c));
        }
        texts.push_back(cells);
    }

    QWidget* widget;
    QGridLayout* grid;
    std::vector<std::vector<QString>> texts;
};

QWidget* Section(const QString& title, QWidget* content) {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(title);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(label);
    layout->addWidget(content);
    return section;
}

}  // namespace

GreeksWindow::GreeksWindow(OptionsGreeksService& service, const std::filesystem::path& dataFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), service_(service), statePath_(dataFolder / GreeksWindowState::FileName) {
    setWindowTitle(QStringLiteral("Griegas de opciones"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(820, 640);
    setMinimumSize(MinimumWidth, MinimumHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor("#14171c"));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 8);
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #8b95a5;"));
    topmost_ = new QCheckBox(QStringLiteral("Siempre encima"));
    headerLayout->addWidget(status_, 1);
    headerLayout->addWidget(topmost_);
    stack_ = new QWidget;
    stackLayout_ = new QVBoxLayout(stack_);
    stackLayout_->setContentsMargins(16, 4, 16, 16);
    stackLayout_->setSpacing(22);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(stack_);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns the widget's background filling on.
    stack_->setAutoFillBackground(false);
    bodyLayout->addWidget(header);
    bodyLayout->addWidget(scroll, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DialogKit::WithHero(body, QString::fromLatin1(DialogKit::RisingLineIcon.data()),
                                         QStringLiteral("Griegas de opciones"),
                                         QStringLiteral("Delta, gamma, theta y vega de las posiciones de opciones"),
                                         DialogKit::Teal));

    // Has no parent yet: ScenarioArea puts it in a layout, and Rebuild takes it out again.
    selector_ = new QComboBox;
    selector_->setMinimumWidth(140);
    connect(selector_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Rebuild runs inside the selector's own signal here, which works because Rebuild detaches
        // the selector instead of deleting it. Empty text and the present choice are ignored.
        if (text.isEmpty() || text.toStdString() == selected_) return;
        selected_ = text.toStdString();
        Rebuild();
    });
    connect(topmost_, &QCheckBox::toggled, this, [this](bool on) {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (isVisible()) show();
    });
    RestoreState();
    changed_ = service_.Changed.connect([this] { Rebuild(); });
    const QPointer<GreeksWindow> self(this);
    // The rebuild is queued on the application object, so it runs later on the UI thread; the
    // QPointer is tested there because the window may be gone by then.
    privacyChanged_ = core::common::AmountPrivacy::Changed().connect([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] {
                if (self) self->Rebuild();
            },
            Qt::QueuedConnection);
    });
}

// Disconnects before Evaluate, so a Changed raised from it cannot start a Rebuild in a window
// being destroyed. opened_ is still true only when the window was shown and not closed since.
GreeksWindow::~GreeksWindow() {
    changed_.disconnect();
    privacyChanged_.disconnect();
    if (opened_) {
        service_.SetActive(false);
        service_.Evaluate();
    }
    // the selector is kept across rebuilds: it goes with the window
    if (selector_ && !selector_->parent()) delete selector_;
}

void GreeksWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can repeat, for example on return from minimised; activation is done once per
    // opening.
    if (opened_) return;
    opened_ = true;
    service_.SetActive(true);
    service_.Evaluate();
    Rebuild();
}

void GreeksWindow::closeEvent(QCloseEvent* event) {
    SaveState();
    changed_.disconnect();
    if (opened_) {
        // Cleared here so that the destructor does not deactivate the service a second time.
        opened_ = false;
        service_.SetActive(false);
        service_.Evaluate();
    }
    QWidget::closeEvent(event);
}

void GreeksWindow::Rebuild() {
    status_->setText(Q(service_.Status()));
    // Deleting a section deletes its child widgets, so the selector has to leave before the loop;
    // it then has no parent until ScenarioArea lays it out again.
    if (selector_->parent()) selector_->setParent(nullptr);  // kept across rebuilds
    while (QLayoutItem* item = stackLayout_->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so both are deleted; the stretch at the
        // end has no widget.
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
    tables_.clear();
    const std::vector<OptionPosition>& positions = service_.Positions();
    // With no positions only the header is left, tables_ is empty and the selector stays detached,
    // which the destructor allows for.
    if (positions.empty()) return;
    // The order of these three calls fixes the indexes for TableTexts: 0 exposure, 1 scenarios, 2
    // positions.
    stackLayout_->addWidget(Section(QStringLiteral("Exposición por subyacente"), ExposureTable(positions)));
    stackLayout_->addWidget(
        Section(QStringLiteral("Escenarios (aproximación con las griegas actuales)"), ScenarioArea(positions)));
    stackLayout_->addWidget(Section(QStringLiteral("Posiciones"), PositionsTable(positions)));
    stackLayout_->addStretch(1);
}

std::vector<std::vector<QString>> GreeksWindow::TableTexts(int section) const {
    return section >= 0 && section < static_cast<int>(tables_.size()) ? tables_[section]
                                                                          : std::vector<std::vector<QString>>{};
}

QWidget* GreeksWindow::ExposureTable(const std::vector<OptionPosition>& positions) {
    Table t({1.2, 0.6, 1, 1.3, 1, 1.3, 1, 1, 1.2});
    t.AddRow({"Subyacente", "Pos.", "Δ unid.", "Δ $", "Γ unid.", "Γ $ (1 %)", "Vega", "Theta/día", "Valor"}, true, 1);
    for (const auto& e : core::options::PortfolioGreeks::ByUnderlying(positions)) {
        QString name = Q(e.Underlying);
        if (e.PositionsWithoutGreeks > 0) name += QStringLiteral(" (%1 sin datos)").arg(e.PositionsWithoutGreeks);
        const auto& x = e.Total;
        // The pairs name columns from 0: both deltas, Vega and Theta are coloured by sign, while
        // gamma and value stay white.
        t.AddRow({name, QString::number(e.Positions), Es(x.DeltaUnits, "+0.0;-0.0;0.0"), MoneyText(x.DollarDelta),
                  Es(x.GammaUnits, "+0.0;-0.0;0.0"), MoneyText(x.DollarGamma), MoneyText(x.Vega), MoneyText(x.Theta),
                  MoneyText(x.Value)},
                 false, 1, {{2, x.DeltaUnits}, {3, x.DollarDelta}, {6, x.Vega}, {7, x.Theta}});
    }
    tables_.push_back(t.texts);
    return t.widget;
}

QWidget* GreeksWindow::ScenarioArea(const std::vector<OptionPosition>& positions) {
    std::set<std::string> names;
    // The set sorts the names and drops repeats, so several positions on one underlying give one
    // choice.
    for (const auto& p : positions) names.insert(p.Underlying);
    // A chosen underlying whose last position has gone would leave nothing to compute, so the
    // choice falls back to all.
    if (selected_ != "Todos" && !names.count(selected_)) selected_ = "Todos";
    QStringList choices{QStringLiteral("Todos")};
    for (const auto& n : names) choices << Q(n);
    {
        // clear and addItems change the current text; unblocked, they could overwrite selected_
        // with the first entry and start a Rebuild inside this one.
        const QSignalBlocker block(selector_);
        selector_->clear();
        selector_->addItems(choices);
        selector_->setCurrentText(Q(selected_));
    }
    std::vector<OptionPosition> chosen;
    for (const auto& p : positions)
        if (selected_ == "Todos" || p.Underlying == selected_) chosen.push_back(p);

    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    rowLayout->addWidget(new QLabel(QStringLiteral("Subyacente:")), 0, Qt::AlignVCenter);
    rowLayout->addWidget(selector_);
    rowLayout->addStretch(1);
    layout->addWidget(row);

    Table t({1.2, 1, 1, 1});
    t.AddRow({"Subyacente", "Vol. \u22125", "Vol. 0", "Vol. +5"}, true, 1);
    // One row per price move, one column per volatility shift, each cell the result for the chosen
    // positions together. Only the plus is added by hand, as negative numbers bring their own
    // sign: 5 gives +5 %.
    for (const double m : PriceMoves) {
        std::vector<QString> cells{(m > 0 ? QStringLiteral("+") : QString()) + Es(m, "0.#") + QStringLiteral(" %")};
        std::vector<std::pair<int, double>> values;
        // The headings are fixed text, so VolatilityShifts must keep their order and count.
        for (std::size_t i = 0; i < std::size(VolatilityShifts); ++i) {
            const double pnl = core::options::GreekScenarios::ProfitAndLoss(chosen, m, VolatilityShifts[i]);
            cells.push_back(MoneyText(pnl));
            // Column 0 holds the price move, so shift i colours column i + 1.
            values.emplace_back(static_cast<int>(i) + 1, pnl);
        }
        t.AddRow(cells, false, 1, values);
    }
    tables_.push_back(t.texts);
    layout->addWidget(t.widget);
    return area;
}

QWidget* GreeksWindow::PositionsTable(const std::vector<OptionPosition>& positions) {
    Table t({0.9, 2.2, 0.6, 0.8, 0.8, 0.8, 0.9, 0.8, 1.0});
    t.AddRow({"Subyacente", "Contrato", "Cant.", "Delta", "Gamma", "Vega", "Theta", "IV", "Precio sub."}, true, 2);
    for (const auto& p : positions) {
        QString contract = Q(p.Description);
        // Without a description the contract is spelled from its terms: a call with strike 450,
        // expiry day 5, month 3 and year 2031 gives Call 450 05/03/31.
        if (contract.isEmpty()) {
            const unsigned day = static_cast<unsigned>(p.Expiry.day());
            const unsigned month = static_cast<unsigned>(p.Expiry.month());
            const int year = static_cast<int>(p.Expiry.year()) % 100;
            contract = QStringLiteral("%1 %2 %3/%4/%5")
                           .arg(p.Right == core::options::OptionRight::Call ? QStringLiteral("Call")
                                                                             : QStringLiteral("Put"),
                                Es(p.Strike, "0.##"))
                           .arg(day, 2, 10, QChar('0'))
                           .arg(month, 2, 10, QChar('0'))
                           .arg(year, 2, 10, QChar('0'));
        }
        std::vector<QString> cells{Q(p.Underlying), contract, QString::number(p.Quantity)};
        if (p.Greeks) {
            const auto& g = *p.Greeks;
            // ImpliedVolatility is a fraction: 0.25 is shown as 25 percent.
            cells.insert(cells.end(), {Es(g.Delta, "0.000"), Es(g.Gamma, "0.0000"), Es(g.Vega, "0.000"),
                                       Es(g.Theta, "0.000"), Es(g.ImpliedVolatility * 100, "0.0") + " %",
                                       Es(g.UnderlyingPrice, "0.##")});
        } else {
            // Six placeholders stand for the figures, so with the first three cells the row still
            // has nine.
            cells.insert(cells.end(), 6, QStringLiteral("…"));
        }
        t.AddRow(cells, false, 2);
    }
    tables_.push_back(t.texts);
    return t.widget;
}

void GreeksWindow::RestoreState() {
    const std::optional<GreeksWindowState> state = GreeksWindowState::Read(statePath_);
    if (!state) return;
    resize(SavedWindowSize(*this, state->Width, state->Height));
    topmost_->setChecked(state->Topmost);
    setWindowFlag(Qt::WindowStaysOnTopHint, state->Topmost);
    move(state->X, state->Y);
}

void GreeksWindow::SaveState() {
    // x() and y() count the window frame, width() and height() do not; move and resize follow the
    // same rule, so RestoreState can use the values without correcting for the frame.
    GreeksWindowState::Write(statePath_, {x(), y(), static_cast<double>(width()), static_cast<double>(height()),
                                          topmost_->isChecked()});
}

}  // namespace vc::app::greeks
