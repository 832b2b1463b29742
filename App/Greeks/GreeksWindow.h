#pragma once
// The option positions of the account as risk: delta, gamma, vega, theta and value summed by
// underlying, a grid of profit and loss scenarios for moves of the underlying and of implied
// volatility, and the positions with their own greeks. Its data come from the greeks service,
// which runs while this window is open. Remembers its place in "greeks_window.json".

#include <filesystem>
#include <string>
#include <vector>

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include "Core/Options/OptionPosition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vc::app::greeks {

class OptionsGreeksService;

class GreeksWindow : public QWidget {
public:
    static constexpr int MinimumWidth = 560, MinimumHeight = 320;
    static constexpr double PriceMoves[] = {-5, -3, -2, -1, 0, 1, 2, 3, 5};
    static constexpr double VolatilityShifts[] = {-5, 0, 5};

    GreeksWindow(OptionsGreeksService& service, const std::filesystem::path& dataFolder, QWidget* parent = nullptr);
    ~GreeksWindow() override;

    // Redraws the status and the sections from the service's list.
    void Rebuild();
    // The texts of a section's table, row by row ("Exposición por subyacente", …), for tests.
    std::vector<std::vector<QString>> TableTexts(int section) const;
    QLabel* StatusLine() const noexcept { return status_; }
    QComboBox* UnderlyingSelector() const noexcept { return selector_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* ExposureTable(const std::vector<core::options::OptionPosition>& positions);
    QWidget* ScenarioArea(const std::vector<core::options::OptionPosition>& positions);
    QWidget* PositionsTable(const std::vector<core::options::OptionPosition>& positions);
    void RestoreState();
    void SaveState();

    OptionsGreeksService& service_;
    const std::filesystem::path statePath_;
    std::string selected_ = "Todos";
    QLabel* status_ = nullptr;
    QCheckBox* topmost_ = nullptr;
    QComboBox* selector_ = nullptr;
    QWidget* stack_ = nullptr;
    QVBoxLayout* stackLayout_ = nullptr;
    bool opened_ = false;
    std::vector<std::vector<std::vector<QString>>> tables_;  // the texts of the last rebuild
    boost::signals2::scoped_connection changed_;
    boost::signals2::scoped_connection privacyChanged_;
};

}  // namespace vc::app::greeks
