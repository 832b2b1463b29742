#pragma once
// The start's box about trades of an earlier run that are in exports and not in the tick store
// (an exit with nobody to ask exported them, or the user did): where each file is and how many
// trades it holds, with the offer to bring them into "ticks.sqlite" (each trade once, each file
// removed once its trades are in) or to leave them, to be offered again at the next start. Files
// that cannot be read are named and left alone, and so are trades whose time has not come yet.
// Not modal; the work runs off the UI thread, and stops with the box (at the exit) after the
// batch it is writing: what it wrote stays in, the file for the rest.

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include <QDialog>

#include "Storage/TickExports.h"

class QLabel;
class QPushButton;

namespace vc::storage {
class TickStore;
}

namespace vc::app {

class TickExportsDialog final : public QDialog {
    Q_OBJECT
public:
    // `store` gives the tick store (none when it cannot be opened) when the user brings them in.
    TickExportsDialog(storage::TickExports::Found found, std::function<std::shared_ptr<storage::TickStore>()> store,
                      QWidget* parent = nullptr);

    QPushButton* BringInButton() const noexcept { return bringIn_; }
    QPushButton* LeaveButton() const noexcept { return leave_; }
    // "Cerrar", shown once every export is in.
    QPushButton* CloseButton() const noexcept { return close_; }
    QString Status() const;
    bool Busy() const noexcept { return busy_; }

    void done(int result) override;

private:
    void BringIn();
    void ShowStatus(const QString& text);
    void FitToContent();

    storage::TickExports::Found found_;
    std::function<std::shared_ptr<storage::TickStore>()> store_;
    QLabel* list_ = nullptr;
    QLabel* advice_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* bringIn_;
    QPushButton* leave_;
    QPushButton* close_;
    bool busy_ = false;
    std::stop_source stop_;  // asked when the box goes
};

}  // namespace vc::app
