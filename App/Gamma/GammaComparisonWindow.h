#pragma once
// Reads the gamma comparison log and shows, for a period and a symbol, how often DORADE's levels
// and the own ones agree, and the levels of the latest DORADE download of each symbol. It never
// writes the log.

#include <filesystem>
#include <memory>

#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vc::core::gamma {
class GammaComparisonLog;
}

namespace vc::app::gamma {

class GammaComparisonWindow final : public QWidget {
    Q_OBJECT
public:
    explicit GammaComparisonWindow(std::shared_ptr<core::gamma::GammaComparisonLog> log, QWidget* parent = nullptr);

    // One window at a time on the shared log: activates the open one, else opens a new one, below
    // the menu bar of `opener`, that is forgotten when it closes.
    static GammaComparisonWindow* ShowShared(const QWidget* opener = nullptr);

    // Reads the log again and rebuilds the filters, the status line and the body.
    void Refresh();
    // Opens an existing file or folder with the desktop's default application; nothing otherwise.
    static void Open(const std::filesystem::path& path);

    QComboBox* PeriodChoice() const noexcept { return period_; }
    QComboBox* SymbolChoice() const noexcept { return symbol_; }
    QLabel* StatusLine() const noexcept { return status_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<core::gamma::GammaComparisonLog> log_;
    QComboBox* period_ = nullptr;
    QComboBox* symbol_ = nullptr;
    QLabel* status_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    bool refreshing_ = false;
    bool shownOnce_ = false;
};

}  // namespace vc::app::gamma
