#pragma once
// The sound chosen for each trading event: an immutable map from event key to sound choice,
// compared and hashed by content, whatever the order of its entries.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Sounds/SoundEvents.h"

namespace vc::core::sounds {

class SoundSettings {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // The default settings: every event with its default choice (SoundEvents::Events).
    SoundSettings();
    explicit SoundSettings(Entries entries) : entries_(std::move(entries)) {}

    // Exactly the trading events, in their declared order: each keeps this map's choice when it is
    // present and not blank, else takes its default. Keys that are no event are dropped.
    SoundSettings Completed() const;

    // The event's sound; "none" when the map has no entry.
    std::string For(std::string_view eventKey) const;

    // A copy with the event's sound set (added at the end when the map has no entry for it).
    SoundSettings With(std::string_view eventKey, std::string sound) const;

    const Entries& Items() const noexcept { return entries_; }

    // Same keys with the same choices (compared exactly), whatever the order.
    bool operator==(const SoundSettings& other) const;
    // The exclusive or of one hash per entry (key and choice together): equal settings hash equal.
    std::size_t Hash() const noexcept;

private:
    const std::string* Find(std::string_view key) const noexcept;

    Entries entries_;
};

}  // namespace vc::core::sounds
