#include "Core/Sounds/SoundSettings.h"

#include "Core/Common/Text.h"

namespace vc::core::sounds {

SoundSettings::SoundSettings() {
    for (const Event& e : Events) entries_.emplace_back(e.Key, e.DefaultSound);
}

const std::string* SoundSettings::Find(std::string_view key) const noexcept {
    for (const auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

SoundSettings SoundSettings::Completed() const {
    Entries out;
    for (const Event& e : Events) {
        const std::string* sound = Find(e.Key);
        out.emplace_back(e.Key, sound && !common::Text::IsBlank(*sound) ? *sound : std::string(e.DefaultSound));
    }
    return SoundSettings(std::move(out));
}

std::string SoundSettings::For(std::string_view eventKey) const {
    const std::string* sound = Find(eventKey);
    return sound ? *sound : std::string("none");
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
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& [k, v] : entries_) {
        const std::string* o = other.Find(k);
        if (!o || *o != v) return false;
    }
    return true;
}

}  // namespace vc::core::sounds
