#pragma once
// The editor of a strategy's trading windows in Madrid time: one row per slot with a start and an
// end in quarter hours, "Añadir tramo", three one-click presets and live validation (invalid rows
// red, a message under them). Its value is a schedule text ("8:00-14:00, 15:30-21:00"). It never
// blocks an invalid state: its users check Text, which is empty then. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vc::app::autostrategies {

class ScheduleEditor final : public QWidget {
public:
    static constexpr std::string_view InvalidBackground = "#3d1f24";
    static constexpr std::string_view ErrorColor = "#f85149";

    struct Slot {
        std::int32_t Start = 0;  // minutes since midnight
        std::int32_t End = 0;    // up to 1440
    };

    explicit ScheduleEditor(QWidget* parent = nullptr);

    // The canonical schedule text of the slots, or empty when they are not a valid schedule.
    std::string Text() const;
    // The slots of the text, or of "8:00-21:00" when it is not a schedule.
    void SetText(const std::string& text);

    void AddSlot();
    void Preset(std::int32_t start, std::int32_t end);

    const std::vector<Slot>& Slots() const noexcept { return slots_; }
    // Each row's bordered box, in slot order; its "invalid" property says how Validate marked it.
    const std::vector<QFrame*>& RowFrames() const noexcept { return frames_; }
    QLabel* ErrorLine() const noexcept { return error_; }
    QPushButton* AddButton() const noexcept { return add_; }
    const std::vector<QPushButton*>& PresetButtons() const noexcept { return presets_; }

    // "08:00", "24:00".
    static QString Clock(std::int32_t minutes);
    // "HH:MM" as minutes; none for anything else.
    static std::optional<std::int32_t> Parse(const QString& item);
    // The clock texts from first to last by 15 minutes, with the value's own text added (sorted as
    // text) when it is not among them; the value's text selected.
    static QComboBox* TimeBox(std::int32_t value, std::int32_t first, std::int32_t last);

private:
    void Rebuild();
    QFrame* RowFor(std::size_t index);
    void Validate();

    std::vector<Slot> slots_;
    std::vector<QFrame*> frames_;
    QVBoxLayout* rows_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<QPushButton*> presets_;
};

}  // namespace vc::app::autostrategies
