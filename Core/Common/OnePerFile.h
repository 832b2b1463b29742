#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace vc::core::common {

// The absolute, normalised form of a path (symbolic links resolved as far as the path exists), so
// that two spellings of one file compare equal.
std::filesystem::path NormalisedPath(const std::filesystem::path& file);

// The one object of type T for a file, made on first use by make(normalised path) and kept for the
// life of the process. Every caller that names the same file gets the same object.
template <class T>
T& OnePerFile(const std::filesystem::path& file, T* (*make)(const std::filesystem::path&)) {
    static std::mutex registryMutex;
    static std::map<std::filesystem::path, std::unique_ptr<T>> registry;
    const std::filesystem::path key = NormalisedPath(file);
    std::lock_guard lock(registryMutex);
    auto& slot = registry[key];
    if (!slot) slot.reset(make(key));
    return *slot;
}

}  // namespace vc::core::common
