/*
 * Checks how two optional texts, the first for rendering and the second for composition, become
 * Win32Options. Each row passes one text alone, so it also shows the other mode staying at
 * Default.
 */
#include <gtest/gtest.h>

#include "App/Win32Options.h"

using vc::app::Win32Options;
using Rendering = Win32Options::RenderingMode;
using Composition = Win32Options::CompositionMode;

TEST(Win32Options, RenderingValues) {
    // Case and outer white space do not count, so "  VULKAN \t" gives Vulkan, while an unknown
    // word such as "opengl" falls back to Default.
    const std::pair<const char*, Rendering> cases[] = {
        {"software", Rendering::Software}, {"angle", Rendering::AngleEgl}, {"wgl", Rendering::Wgl},
        {"  VULKAN \t", Rendering::Vulkan}, {"opengl", Rendering::Default}, {"", Rendering::Default}};
    for (const auto& [text, mode] : cases) {
        EXPECT_EQ(Win32Options::From(text, std::nullopt).Rendering, mode) << text;
        EXPECT_EQ(Win32Options::From(text, std::nullopt).Composition, Composition::Default) << text;
    }
    // With both texts absent the result equals a default-constructed Win32Options.
    EXPECT_EQ(Win32Options::From(std::nullopt, std::nullopt), Win32Options{});
}

TEST(Win32Options, CompositionValues) {
    // Only outer spaces are dropped: " redirection " matches, "dx gi" does not.
    const std::pair<const char*, Composition> cases[] = {
        {"winui", Composition::WinUIComposition}, {"Direct", Composition::DirectComposition},
        {"dxgi", Composition::LowLatencyDxgiSwapChain}, {" redirection ", Composition::RedirectionSurface},
        {"dx gi", Composition::Default}};
    for (const auto& [text, mode] : cases) {
        EXPECT_EQ(Win32Options::From(std::nullopt, text).Composition, mode) << text;
        EXPECT_EQ(Win32Options::From(std::nullopt, text).Rendering, Rendering::Default) << text;
    }
}
