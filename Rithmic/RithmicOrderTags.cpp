/*
 * Composes order tags and reads them back from their text alone, with no table of sent tags, so a
 * tag from an earlier run reads like a new one.
 */
#include "Rithmic/RithmicOrderTags.h"

#include <atomic>
#include <chrono>

#include "Core/Brokers/Ib/IbOrderRefs.h"

namespace vc::rithmic {

using core::brokers::IbOrderRefs;

namespace {
std::atomic<std::uint64_t> lastSequence{0};
constexpr std::string_view ExitMark = "-S";
}  // namespace

std::string RithmicOrderTags::Create(bool protective, const std::optional<std::string>& strategyKey, bool exit) {
    // Atomic, so two threads that read the same clock count still get different tags.
    const std::uint64_t sequence = lastSequence.fetch_add(1) + 1;
    const auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return IbOrderRefs::For(protective, strategyKey) + "~" + std::to_string(stamp) + "-" + std::to_string(sequence) +
           (exit ? std::string(ExitMark) : std::string());
}

bool RithmicOrderTags::IsOwn(std::string_view tag) noexcept { return tag.starts_with(IbOrderRefs::Base); }

bool RithmicOrderTags::IsProtective(std::string_view tag) noexcept {
    return tag.starts_with(IbOrderRefs::ProtectiveBase);
}

bool RithmicOrderTags::IsExit(std::string_view tag) noexcept {
    // Requiring "~" keeps a bare reference whose strategy key ends in "-S" from passing as an
    // exit.
    return IsOwn(tag) && tag.find('~') != std::string_view::npos && tag.ends_with(ExitMark);
}

std::optional<std::string> RithmicOrderTags::StrategyOf(std::string_view tag) {
    if (!IsOwn(tag)) return std::nullopt;
    const std::size_t colon = tag.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view rest = tag.substr(colon + 1);
    // Without "~" the whole rest is kept: "QZV:abc~12-3" and "QZV:abc" both give "abc".
    const std::string_view key = rest.substr(0, rest.find('~'));
    if (key.empty()) return std::nullopt;
    return std::string(key);
}

}  // namespace vc::rithmic
