#pragma once
// What the Rithmic connection service reads of a saved connection profile: its name, whether it
// is a Rithmic one, the gateway's address, the system, the user and the password as stored.

#include <string>

namespace vc::app::connections {

struct RithmicProfile {
    std::string Name;
    bool IsRithmic = true;
    std::string RithmicUrl;
    std::string RithmicSystem;
    std::string RithmicUser;
    std::string Password;
};

}  // namespace vc::app::connections
