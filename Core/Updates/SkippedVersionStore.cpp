#include "Core/Updates/SkippedVersionStore.h"

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"

namespace vc::core::updates {

std::string SkippedVersionStore::Read() const {
    try {
        return std::string(common::Text::Trim(common::AtomicFile::ReadText(folder_ / std::string(FileName))));
    } catch (const common::Error&) {
        return {};
    }
}

void SkippedVersionStore::Skip(std::string_view version) const {
    common::AtomicFile::WriteText(folder_ / std::string(FileName), version);
}

}  // namespace vc::core::updates
