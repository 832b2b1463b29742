#pragma once
// The Rithmic client's failure: a Spanish message and the reply codes (`rp_code`) of the reply
// that caused it, empty when there was none.

#include <source_location>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"

namespace vc::rithmic {

class RithmicException : public core::common::Error {
public:
    explicit RithmicException(const std::string& message, std::vector<std::string> codes = {},
                              std::source_location where = std::source_location::current())
        : Error(message, where), codes_(std::move(codes)) {}

    const std::vector<std::string>& Codes() const noexcept { return codes_; }

private:
    std::vector<std::string> codes_;
};

}  // namespace vc::rithmic
