/*
 * Each step that fails falls back to a weaker form of the path through its error code, down to
 * purely textual normalising.
 */
#include "Core/Common/OnePerFile.h"

#include <system_error>

namespace vc::core::common {

std::filesystem::path NormalisedPath(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

}  // namespace vc::core::common
