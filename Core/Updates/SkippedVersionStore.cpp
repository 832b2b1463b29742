/*
 * Keeps one version text in a file; Read and Skip build the same path from folder_ and FileName,
 * so they must change together.
 */
#include "Core/Updates/SkippedVersionStore.h"

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/Text.h"

namespace vc::core::updates {

std::string SkippedVersionStore::Read() const {
    try {
        const std::optional<std::string> text = common::JsonFile::SavedText(folder_ / std::string(FileName));
        return text ? std::string(common::Text::Trim(*text)) : std::string();
    } catch (const common::Error&) {
        // Only common::Error becomes an empty text; an exception of another type still reaches the
        // caller.
        return {};
    }
}

void SkippedVersionStore::Skip(std::string_view version) const {
    common::BackgroundSaves::Save(folder_ / std::string(FileName), {}, "la versión omitida", std::string(version));
}

}  // namespace vc::core::updates
