#pragma once
// The About box: product name, version, build date, author credit and a link to the product's web
// page, opened in the desktop's browser. The caller shows it. UI thread.

#include <chrono>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;

namespace vc::app {

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    // Opens an address in the browser; false when it could not.
    using Launcher = std::function<bool(const QUrl&)>;

    explicit AboutDialog(QWidget* parent = nullptr);

    // The launcher a press on the link uses (the desktop's by default); none: nothing happens.
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

    // "—" without a build date, else "dd/MM/yyyy".
    static QString BuildDateText(const std::optional<std::chrono::year_month_day>& date);
    // The address without its scheme ("https://").
    static QString ShownAddress(const QString& address);

    QPushButton* CloseButton() const noexcept { return close_; }
    QLabel* WebLink() const noexcept { return link_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* close_ = nullptr;
    QLabel* link_ = nullptr;
    Launcher launcher_;
};

}  // namespace vc::app
