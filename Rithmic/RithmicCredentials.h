#pragma once
// What a plant logs in with: the gateway's address, the system, the user and password, and how the
// program names itself. The text form masks the password; nothing of the client logs it.

#include <string>
#include <string_view>

namespace vc::rithmic {

struct RithmicCredentials {
    static constexpr std::string_view PasswordMask = "********";

    std::string Url;         // the gateway's wss:// address
    std::string SystemName;  // sent as system_name
    std::string User;        // sent as user
    std::string Password;    // sent as password
    std::string AppName;     // sent as app_name
    std::string AppVersion;  // sent as app_version

    bool operator==(const RithmicCredentials&) const = default;

    // A copy logging in to another system.
    RithmicCredentials WithSystemName(std::string systemName) const;

    // "RithmicCredentials { Url = …, SystemName = …, User = …, Password = ********, AppName = …,
    // AppVersion = … }"
    std::string ToString() const;
};

}  // namespace vc::rithmic
