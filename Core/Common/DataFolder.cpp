/*
 * Builds paths in the per-user folder from the environment as it is at the call, without touching
 * the disk; File joins a name to Root only after IsPlainFileName accepts it.
 */
#include "Core/Common/DataFolder.h"

#include <cstdlib>

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::common {

std::filesystem::path DataFolder::Root() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // An empty or relative value counts as unset, as the XDG rules ask.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME the result is relative to the working directory.
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / FolderName;
}

bool DataFolder::IsPlainFileName(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == "..") return false;
    // A zero byte would end the path early in system calls.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

std::filesystem::path DataFolder::File(std::string_view name) {
    if (!IsPlainFileName(name))
        throw ArgumentOutOfRangeError(fmt::format("Nombre de archivo no válido: \"{}\"", name));
    return Root() / std::filesystem::path(name);
}

}  // namespace vc::core::common
