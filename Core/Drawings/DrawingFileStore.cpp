/*
 * Serialises the reads and rewrites of one drawings file, then tells listeners about each save.
 */
#include "Core/Drawings/DrawingFileStore.h"

#include "Core/Common/OnePerFile.h"

namespace fs = std::filesystem;

namespace vc::core::drawings {

DrawingFileStore& DrawingFileStore::For(const fs::path& file) {
    return common::OnePerFile<DrawingFileStore>(file, [](const fs::path& key) { return new DrawingFileStore(key); });
}

DrawingStore::Loaded DrawingFileStore::Load() {
    std::lock_guard lock(mutex_);
    return DrawingStore::LoadWithWarning(file_);
}

std::string DrawingFileStore::Replace(const std::string& symbol, const DrawingList& drawings, const void* source) {
    std::string warning;
    {
        std::lock_guard lock(mutex_);
        // The whole file is read again under the lock, so lists that other charts saved for other
        // symbols are kept.
        DrawingStore::Loaded all = DrawingStore::LoadWithWarning(file_);
        warning = std::move(all.Warning);
        all.Drawings.Set(symbol, drawings);
        DrawingStore::Save(file_, all.Drawings, all.Unread);
    }
    // The mutex is not recursive: a listener that calls Load or Replace would deadlock if it were
    // still held here.
    Replaced(symbol, drawings, source);
    return warning;
}

}  // namespace vc::core::drawings
