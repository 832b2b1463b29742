#pragma once

namespace vc::core::history {

// What a chart is waiting for while its loading veil is up.
enum class LoadStage {
    WaitingForConnection = 0,
    ResolvingContract = 1,
    DownloadingHistory = 2,
};

}  // namespace vc::core::history
