#pragma once

namespace vc::app::trading {

// What the user chose in the exit dialog of the main window.
enum class ExitChoice { Cancel = 0, SaveAndExit = 1, ExitWithoutSaving = 2 };

}  // namespace vc::app::trading
