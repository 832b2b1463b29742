/*
 * Turns two optional texts into a pair of enum choices by comparing them with fixed words.
 * FromEnvironment only fetches the variables; From holds the whole mapping, so it can be called
 * with plain values, and each choice is decided without regard to the other.
 */
#include "App/Win32Options.h"

#include <cstdlib>
#include <string>

#include "Core/Common/Text.h"

namespace vc::app {

namespace {

// Case and outer blanks do not matter: " WGL " is compared as "wgl".
std::string Normalized(std::optional<std::string_view> value) {
    return value ? core::common::Text::ToLowerAscii(core::common::Text::Trim(*value)) : std::string();
}

// The view points into the environment's own storage, so it must be used before the variable is
// changed; From reads it at once.
std::optional<std::string_view> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

Win32Options Win32Options::From(std::optional<std::string_view> render, std::optional<std::string_view> composition) {
    Win32Options options;
    const std::string r = Normalized(render);
    if (r == "software") options.Rendering = RenderingMode::Software;
    else if (r == "angle") options.Rendering = RenderingMode::AngleEgl;
    else if (r == "wgl") options.Rendering = RenderingMode::Wgl;
    else if (r == "vulkan") options.Rendering = RenderingMode::Vulkan;

    const std::string c = Normalized(composition);
    if (c == "winui") options.Composition = CompositionMode::WinUIComposition;
    else if (c == "direct") options.Composition = CompositionMode::DirectComposition;
    else if (c == "dxgi") options.Composition = CompositionMode::LowLatencyDxgiSwapChain;
    else if (c == "redirection") options.Composition = CompositionMode::RedirectionSurface;
    return options;
}

Win32Options Win32Options::FromEnvironment() { return From(Variable("QZV_RENDER"), Variable("QZV_COMPOSITION")); }

}  // namespace vc::app
