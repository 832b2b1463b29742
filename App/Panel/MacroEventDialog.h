#pragma once
// The small window that explains one macro event: its forecast and previous figures, what the
// event is and, for events with a direction, how the market usually reads a higher figure. The
// calendar list opens it on a double click.

#include <optional>

#include <QDialog>
#include <QString>

#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroEvent.h"

class QPushButton;

namespace vc::app::panel {

class MacroEventDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 600;

    // The time in the subtitle is read in the zone (the computer's when none).
    explicit MacroEventDialog(const core::macro::MacroEvent& event, QWidget* parent = nullptr,
                              const std::optional<core::common::TimeZone>& zone = std::nullopt);

    // Currency · "dddd d MMM, HH:mm" (Spanish names) · "impacto " and the impact.
    static QString SubtitleOf(const core::macro::MacroEvent& event, const core::common::TimeZone& zone);

    QPushButton* CloseButton() const noexcept { return close_; }

private:
    QPushButton* close_;
};

}  // namespace vc::app::panel
