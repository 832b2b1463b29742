#pragma once
// The modal editor of the user's preferences: trading defaults, chart behaviour, push alerts, the
// update channel, the sound of each trading event and, when the caller allows it, the downloaded
// history cache. It edits a copy and hands back a normalised record through Result; it never
// writes files itself. UI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "App/Alerts/SoundChoice.h"
#include "Core/Settings/Preferences.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vc::app::settings {

class PreferencesDialog final : public QDialog {
    Q_OBJECT
public:
    // Bytes of the history cache database and of the recorded-ticks database.
    using CacheSizes = std::function<std::pair<std::int64_t, std::int64_t>()>;
    using ClearCache = std::function<void()>;

    // Without `clear` there is no history-cache section; without `sizes` its text is empty.
    PreferencesDialog(const core::settings::Preferences& preferences, CacheSizes sizes, ClearCache clear,
                      QWidget* parent = nullptr);

    // Shows the dialog modal to the parent and returns at once; `done` gets the accepted
    // preferences, or none. The dialog deletes itself afterwards.
    static PreferencesDialog* AskAsync(QWidget* parent, const core::settings::Preferences& preferences, CacheSizes sizes,
                                       ClearCache clear,
                                       std::function<void(std::optional<core::settings::Preferences>)> done);

    const std::optional<core::settings::Preferences>& Result() const noexcept { return result_; }

    // An integer box with format "0" and step 1, at least 120 wide.
    static QSpinBox* Number(int minimum, int maximum);
    // The label at the left, the control (at least 200 wide) at the right, the tooltip on both.
    static QWidget* Row(const QString& label, QWidget* control, const QString& tooltip = QString());
    // The position of the first choice whose value is the id; -1 when none is.
    static int IndexOf(const std::vector<alerts::SoundChoice>& choices, const std::string& id);
    // The byte count in mebibytes with one decimal (Spanish form) and " MB".
    static std::string Megabytes(std::int64_t bytes);

    QSpinBox* NumberBox(const std::string& member) const;
    QCheckBox* CheckBox(const std::string& member) const;
    QLineEdit* TextBox(const std::string& member) const;
    QComboBox* ChannelBox() const noexcept { return channel_; }
    QComboBox* SoundBox(const std::string& eventKey) const;
    QLabel* SizesText() const noexcept { return sizes_; }
    QPushButton* ClearButton() const noexcept { return clearButton_; }
    QPushButton* AcceptButton() const noexcept { return accept_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }

    // Presses the flyout's "Borrar el histórico descargado" (the flyout closes, the cache is
    // cleared, the sizes are measured again).
    void ClearHistory();

private:
    QWidget* SoundRows(const core::sounds::SoundSettings& settings);
    QWidget* CacheRow();
    core::sounds::SoundSettings SelectedSounds() const;
    void RefreshSizes();
    void Accept();

    core::settings::Preferences preferences_;
    CacheSizes cacheSizes_;
    ClearCache clear_;
    std::optional<core::settings::Preferences> result_;

    std::map<std::string, QSpinBox*> numbers_;
    std::map<std::string, QCheckBox*> checks_;
    std::map<std::string, QLineEdit*> texts_;
    QComboBox* channel_ = nullptr;
    std::map<std::string, QComboBox*> soundBoxes_;
    std::map<std::string, std::vector<alerts::SoundChoice>> soundChoices_;
    QLabel* sizes_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QWidget* flyout_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace vc::app::settings
