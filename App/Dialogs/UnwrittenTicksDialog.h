#pragma once
// The last box of an exit that leaves recorded trades the tick store did not take (a full disk, a
// file that takes no writes): how many and why, and what to do with them before the program ends:
// write them to the store again, export them beside the data folder or into a folder the user
// picks, or discard them. They are dropped only on "Descartar". A window of its own, since the
// chart windows are closed by then: while it is open the program goes on; it closes once the
// trades are written, the export is seen, or they are discarded, and closing it any other way
// does nothing. The work runs off the UI thread, one action at a time.

#include <filesystem>
#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

namespace vc::app {

class UnwrittenTicksDialog final : public QDialog {
    Q_OBJECT
public:
    // `besideData`: the folder of "Exportar junto a los datos".
    explicit UnwrittenTicksDialog(std::filesystem::path besideData);

    QPushButton* RetryButton() const noexcept { return retry_; }
    QPushButton* ExportBesideButton() const noexcept { return exportBeside_; }
    QPushButton* ExportToButton() const noexcept { return exportTo_; }
    QPushButton* DiscardButton() const noexcept { return discard_; }
    // "Salir", shown once the trades are exported.
    QPushButton* LeaveButton() const noexcept { return leave_; }
    QString Status() const;
    // Whether an action is under way.
    bool Busy() const noexcept { return busy_; }

    // Ends the box without asking (the program is told to end).
    void Finish();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();
    void SetBusy(bool busy, const QString& status);
    // Runs the work on a worker thread; `then` gets its text (or the error's) on the UI thread.
    void Run(const QString& status, std::function<void()> work, std::function<void(const QString* error)> then);
    void Retry();
    void ExportInto(const std::filesystem::path& folder);
    void Discard();
    void ShowStatus(const QString& text);
    void FitToContent();

    std::filesystem::path besideData_;
    QLabel* subtitle_ = nullptr;
    QLabel* advice_;
    QLabel* status_ = nullptr;
    QPushButton* retry_;
    QPushButton* exportBeside_;
    QPushButton* exportTo_;
    QPushButton* discard_;
    QPushButton* leave_;
    bool busy_ = false;
    bool finished_ = false;
};

}  // namespace vc::app
