/*
 * Joins a base address and a platform folder with a single slash at the joint, whatever slashes
 * either side brings: "a//" with "/linux/" gives "a/linux", and so does "a" with "linux".
 */
#include "Core/Updates/UpdatePlatforms.h"

namespace vc::core::updates {

std::string UpdatePlatforms::UrlIn(std::string_view baseAddress, std::string_view platformFolder) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.remove_suffix(1);
    if (platformFolder.empty()) return std::string(baseAddress);
    while (!platformFolder.empty() && platformFolder.front() == '/') platformFolder.remove_prefix(1);
    while (!platformFolder.empty() && platformFolder.back() == '/') platformFolder.remove_suffix(1);
    return std::string(baseAddress) + "/" + std::string(platformFolder);
}

}  // namespace vc::core::updates
