#pragma once
// The application log of a test, written into a temporary folder while the object lives.

#include <optional>
#include <string>

#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace vc::test {

class CapturedLog {
public:
    CapturedLog() { core::common::AppLog::Configure(folder_.Path()); }
    ~CapturedLog() { core::common::AppLog::Shutdown(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Everything logged so far (the log writes through).
    std::string Text() const {
        const std::optional<std::filesystem::path> file = core::common::AppLog::CurrentFile();
        return file ? ReadAll(*file) : std::string();
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

private:
    TempFolder folder_;
};

}  // namespace vc::test
