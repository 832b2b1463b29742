#pragma once

namespace vc::app::updates {

// What the update dialog ended with; closing it by its title bar is Later.
enum class UpdateChoice {
    Later = 0,
    Skip = 1,
    Install = 2,
};

}  // namespace vc::app::updates
