/*
 * Keeps the choices as a vector of key and sound pairs and looks keys up by a linear search with
 * exact comparison. With and Completed build a new vector and wrap it in a new object, leaving the
 * source as it was. Equality and hashing are written to agree with each other while ignoring entry
 * order.
 */
#include "Core/Sounds/SoundSettings.h"

#include <functional>

#include "Core/Common/Text.h"

namespace vc::core::sounds {

SoundSettings::SoundSettings() {
    for (const SoundEvents::Event& e : SoundEvents::Events) entries_.emplace_back(e.Key, e.DefaultSound);
}

const std::string* SoundSettings::Find(std::string_view key) const noexcept {
    for (const auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

SoundSettings SoundSettings::Completed() const {
    Entries out;
    for (const SoundEvents::Event& e : SoundEvents::Events) {
        // A blank entry counts as missing here, whereas For hands the blank text back as it
        // stands.
        const std::string* sound = Find(e.Key);
        out.emplace_back(e.Key, sound && !common::Text::IsBlank(*sound) ? *sound : std::string(e.DefaultSound));
    }
    return SoundSettings(std::move(out));
}

std::string SoundSettings::For(std::string_view eventKey) const {
    const std::string* sound = Find(eventKey);
    return sound ? *sound : std::string(SoundEvents::NoSound);
}

SoundSettings SoundSettings::With(std::string_view eventKey, std::string sound) const {
    Entries out = entries_;
    for (auto& [k, v] : out)
        if (k == eventKey) {
            v = std::move(sound);
            return SoundSettings(std::move(out));
        }
    out.emplace_back(eventKey, std::move(sound));
    return SoundSettings(std::move(out));
}

bool SoundSettings::operator==(const SoundSettings& other) const {
    // With equal sizes, finding each entry of this map in the other one is enough, provided
    // neither holds a key twice.
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& [k, v] : entries_) {
        const std::string* o = other.Find(k);
        if (!o || *o != v) return false;
    }
    return true;
}

std::size_t SoundSettings::Hash() const noexcept {
    std::size_t hash = 0;
    const std::hash<std::string> text;
    for (const auto& [k, v] : entries_) {
        std::size_t entry = text(k);
        entry ^= text(v) + 0x9e3779b97f4a7c15ull + (entry << 6) + (entry >> 2);
        // Exclusive or is commutative, so the order of entries cannot change the result; the
        // shifts above keep key and choice from being interchangeable within an entry.
        hash ^= entry;
    }
    return hash;
}

}  // namespace vc::core::sounds
