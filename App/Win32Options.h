#pragma once
// Rendering and composition choices for the toolkit's Windows back end, read from two environment
// variables. Nothing reads them on other platforms; they are kept so that a run with the variables
// set behaves the same everywhere.

#include <optional>
#include <string_view>

namespace vc::app {

struct Win32Options {
    enum class RenderingMode {
        Default,   // the toolkit's own choice
        Software,
        AngleEgl,
        Wgl,
        Vulkan,
    };
    enum class CompositionMode {
        Default,
        WinUIComposition,
        DirectComposition,
        LowLatencyDxgiSwapChain,
        RedirectionSurface,
    };

    RenderingMode Rendering = RenderingMode::Default;
    CompositionMode Composition = CompositionMode::Default;

    bool operator==(const Win32Options&) const = default;

    // "QZV_RENDER": software, angle, wgl, vulkan; "QZV_COMPOSITION": winui, direct, dxgi,
    // redirection; values trimmed and compared in lower case; anything else keeps the default.
    static Win32Options From(std::optional<std::string_view> render, std::optional<std::string_view> composition);

    // From the process environment.
    static Win32Options FromEnvironment();
};

}  // namespace vc::app
